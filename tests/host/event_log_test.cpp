/*
 * Builds TPM event logs byte by byte, lets the stub collect them and compares the whole
 * configuration table it installs with the expected bytes. A Firmware must exist before a
 * Measurer, which registers itself with the current one. The log comes from the Measurer and the
 * list of final events from a separate firmware table, and the result reports both: a copy of the
 * log and the size of the final events already present.
 */
#include "stub/records/event_log.h"
#include "tests/host/fake/devices.h"

namespace {

Bytes format1_event(uint32_t type, const Bytes& data, std::optional<uint32_t> claimed_size = {})
{
    // The fields before the data take 4 + 4 + 20 + 4 = 32 bytes. A claimed size lets the event lie
    // about how much data follows.
    return le(0) + le(type) + zeros(20) + le(claimed_size.value_or(data.size())) + data;
}

/// It lists the algorithms 4, with 20 bytes, and 11, with 32.
const Bytes header =
    format1_event(3, "Spec ID Event03\0"s + zeros(8) + le(2) + from_hex("0400 1400 0b00 2000 00"));

/// With the default algorithm, 72 bytes and the data.
Bytes event(uint32_t type, const Bytes& data, uint16_t algorithm = 11,
            std::optional<uint32_t> claimed_size = {})
{
    // The digests stand in the opposite order to the header's list, so their sizes have to be
    // looked up by algorithm. An algorithm missing from the list leaves the event without a known
    // size.
    return le(9) + le(type) + le(2) + le(algorithm, 2) + Bytes(32, 'b') + le(4, 2) + Bytes(20, 'a') +
           le(claimed_size.value_or(data.size())) + data;
}

Bytes final_events(uint64_t count, const Bytes& events)
{
    return le(1, 8) + le(count, 8) + events;
}

Bytes table_of(const Bytes& log, uint32_t early_size, uint8_t format)
{
    // The fixed fields take 9 bytes, but the structure is padded to 12 and the log starts right
    // after the ninth. Its allocation therefore ends in three unused bytes, which must be zero.
    return le(log.size()) + le(early_size) + le(format, 1) + log + zeros(3);
}

Bytes collect(Firmware& firmware)
{
    stub_collect_event_log();
    EXPECT_TRUE(firmware.holds_nothing_loose());
    // With no table installed the result is a word that no table_of() result can equal.
    if (!firmware.table(guid::event_log))
        return "none";
    EXPECT_EQ(firmware.table_block(guid::event_log).type, EfiACPIReclaimMemory);
    return firmware.table_block(guid::event_log).contents;
}

TEST(EventLog, IsCopiedThroughItsLastSoundEvent)
{
    // The event has 72 + 5 = 77 bytes, which is the early size wherever the header can be read.
    const Bytes first = event(1, "first");
    // Offsets from 32 on lie in the header's data: 47 is the last byte of the 16-byte signature,
    // and 56 is the low byte of the number of algorithms, which drops from 2 to 1. Without a sound
    // header no digest size is known, so both sizes stop short.
    const auto changed = [](size_t offset) { return Bytes(header).replace(offset, 1, "\1"); };
    const struct {
        const char* what;
        Bytes before_last;
        Bytes last;
        bool last_is_copied;
        uint32_t early_size;
    } cases[] = {
        {"a sound log", header + first, event(6, "ten bytes."), true, 77},
        {"an event without data", header, event(6, ""), true, 77},
        {"the header alone", "", header, false, 77},
        {"an unlisted algorithm", header + first, event(6, "x", 12), false, 77},
        {"zeroed memory", header + first, event(0, ""), false, 77},
        {"a header with a PCR", changed(0) + first, first, false, 0},
        {"a header of another type", changed(4) + first, first, false, 0},
        {"a header with a digest", changed(27) + first, first, false, 0},
        {"another signature", changed(47) + first, first, false, 0},
        {"another number of algorithms", changed(56) + first, first, false, 0},
    };
    for (const auto& c : cases) {
        Firmware firmware;
        Measurer tpm;
        tpm.set_log(2, c.before_last + c.last, c.before_last.size());
        firmware.add_table(guid::tcg2_final_events, final_events(1, first));
        EXPECT_EQ(collect(firmware),
                  table_of(c.before_last + (c.last_is_copied ? c.last : ""), c.early_size, 2))
            << c.what;
    }
}

TEST(EventLog, CountsTheFinalEventsItCovers)
{
    // The first two events take 73 and 74 bytes, so a count of 4 stops at 147, before the zeroed
    // event.
    const Bytes events = event(1, "a") + event(1, "bb") + event(0, "") + event(1, "c");
    const Bytes past_4_gib = event(1, "a") + event(1, "", 11, 0xf0000000);
    // The count is cut to 32 bits and taken as signed: 0x100000001 acts as 1, and 0x80000000 is
    // negative and covers nothing.
    const std::tuple<uint64_t, Bytes, uint32_t> cases[] = {
        {0, events, 0},          {1, events, 73},     {4, events, 147}, {0x100000001, events, 73},
        {0x80000000, events, 0}, {2, past_4_gib, 73},
    };
    for (const auto& [count, listed, early_size] : cases) {
        Firmware firmware;
        Measurer platform(guid::confidential);
        // Without a last event the log counts as empty, yet a table is still installed for the
        // final events.
        platform.set_log(2, header, std::nullopt);
        firmware.add_table(guid::confidential_final_events, final_events(count, listed));
        EXPECT_EQ(collect(firmware), table_of("", early_size, 2)) << count;
    }
}

TEST(EventLog, OnlyATpmMayHaveTheOlderFormat)
{
    // The first event has 32 + 168 = 200 bytes, so 200 is the offset of the last one.
    const Bytes log = format1_event(1, Bytes(168, 'x')) + format1_event(1, Bytes(40, 'y'));
    Firmware firmware;
    EXPECT_EQ(collect(firmware), "none");

    Measurer platform(guid::confidential);
    platform.set_log(1, log, 200);
    EXPECT_EQ(collect(firmware), "none");

    platform.set_log(2, header, 0);
    Measurer tpm;
    EXPECT_EQ(collect(firmware), "none") << "a TPM without a log hides the other protocol";

    // Null addresses for format 2 make the stub fall back to format 1, for which the final events
    // are not counted.
    tpm.logs[2] = {0, 0};
    tpm.set_log(1, log, 200);
    firmware.add_table(guid::tcg2_final_events, final_events(1, event(1, "a")));
    EXPECT_EQ(collect(firmware), table_of(log, 0, 1));
    EXPECT_EQ(firmware.take_console(), "");
}

TEST(EventLog, ALengthThatWrapsIsAFailedAllocation)
{
    // In the first case 32 + 0xffffffe0 is exactly 4 GiB. In the second the log has 0xfffffffc
    // bytes, and the 12 of the table carry it past that. The fourth puts the last event 4 bytes
    // before the log.
    const std::tuple<uint32_t, Bytes, int> cases[] = {
        {1, format1_event(1, "", 0xffffffff - 31), 0}, // the log's length wraps to 0
        {1, format1_event(1, "", 0xffffffff - 35), 0}, // only the table's does
        {2, header + event(1, "", 11, 0xffffffff - 70), header.size()},
        {2, header, -4},
    };
    for (const auto& [format, log, last] : cases) {
        Firmware firmware;
        Measurer tpm;
        tpm.set_log(format, log, last);
        EXPECT_EQ(collect(firmware), "none");
        EXPECT_EQ(firmware.take_console(), line("ERROR: Unable to allocate memory for event log"));
    }
}

} // namespace
