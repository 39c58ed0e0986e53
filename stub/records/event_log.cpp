#include "stub/records/event_log.h"

#include "runtime/address.h"
#include "stub/base/console.h"
#include "stub/base/pool.h"
#include "stub/base/system_table.h"
#include "uefi/measurement.h"

#include <algorithm>
#include <span>
#include <string.h>

using namespace efi;

namespace {

/// The log runs on beyond the struct. The struct's size is allocated on top of it, so three zeros follow it.
struct stub_event_log_table {
    uint32_t log_size;
    uint32_t final_events_early_size;
    uint8_t format_version;
    uint8_t log[3];
};
static_assert(offsetof(stub_event_log_table, log) == 9 && sizeof(stub_event_log_table) == 12);

/// The first event of a format 2 log. It tells how long the digests of the others are.
struct [[gnu::packed]] HeaderEvent {
    TCG_PCClientPCREvent event;
    TCG_EfiSpecIDEventStruct data;

    bool valid() const
    {
        static constexpr char signature[sizeof data.signature] = "Spec ID Event03";
        return event.pcrIndex == 0 && event.eventType == EV_NO_ACTION &&
               std::ranges::all_of(event.digest, [](uint8_t byte) { return byte == 0; }) &&
               memcmp(data.signature, signature, sizeof signature) == 0;
    }

    const TCG_EfiSpecIdEventAlgorithmSize* find_algorithm(uint16_t id) const
    {
        const std::span digestSizes(reinterpret_cast<const TCG_EfiSpecIdEventAlgorithmSize*>(this + 1),
                                    data.numberOfAlgorithms);
        for (const auto& algorithm : digestSizes) {
            if (algorithm.algorithmId == id)
                return &algorithm;
        }
        return nullptr;
    }
};
static_assert(offsetof(HeaderEvent, data.numberOfAlgorithms) == 56 && sizeof(HeaderEvent) == 60);

template <class T>
T read_unaligned(uint32_t address)
{
    T value;
    memcpy(&value, pointer_to<void>(address), sizeof value);
    return value;
}

/// The size of an event of format 2, or 0 if it does not agree with the log's header.
uint64_t event_size(uint32_t address, const HeaderEvent& header)
{
    const auto& event = *pointer_to<const TCG_PCR_EVENT2>(address);
    const uint32_t count = event.count;
    if (!header.valid() || count == 0 || count != header.data.numberOfAlgorithms)
        return 0;

    uint32_t offset = sizeof event;
    for (uint32_t digest = 0; digest < count; ++digest) {
        const auto hashAlg = read_unaligned<uint16_t>(address + offset);
        const auto* algorithm = header.find_algorithm(hashAlg);
        if (!algorithm)
            return 0;
        offset += uint32_t{sizeof hashAlg} + algorithm->digestSize;
    }

    // Zeroed memory is no event.
    const auto eventSize = read_unaligned<uint32_t>(address + offset);
    if (event.eventType == 0 && eventSize == 0)
        return 0;
    return uint64_t{offset} + sizeof eventSize + eventSize;
}

/// A log that makes no sense gets a length that no allocation can hold.
uint64_t log_length(EFI_TCG2_EVENT_LOG_FORMAT format, PhysicalAddress location, PhysicalAddress last_entry)
{
    if (last_entry == 0)
        return 0;

    const auto first = static_cast<uint32_t>(location);
    const auto last = static_cast<uint32_t>(last_entry);
    if (last < first)
        return address_space_end;

    const uint64_t before_last = last - first;
    if (format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2)
        return before_last + event_size(last, *pointer_to<const HeaderEvent>(first));
    return before_last + sizeof(TCG_PCClientPCREvent) +
           pointer_to<const TCG_PCClientPCREvent>(last)->eventDataSize;
}

uint32_t final_events_size(const EFI_TCG2_FINAL_EVENTS_TABLE& table, const HeaderEvent& header)
{
    const uint32_t first = address_of(&table + 1);
    uint32_t next = first;
    for (auto left = static_cast<int32_t>(table.NumberOfEvents); left > 0; --left) {
        const uint64_t size = event_size(next, header);
        if (size == 0 || next + size > highest_address)
            break;
        next += static_cast<uint32_t>(size);
    }
    return next - first;
}

void stub_install_event_log_table(EFI_TCG2_EVENT_LOG_FORMAT format, PhysicalAddress first,
                                  PhysicalAddress last, const EFI_TCG2_FINAL_EVENTS_TABLE* final_events)
{
    const uint64_t length = log_length(format, first, last);
    auto table =
        Pool<stub_event_log_table>::allocate(EfiACPIReclaimMemory, sizeof(stub_event_log_table) + length);
    if (!table) {
        stub_print(LEVEL_ERROR "ERROR: Unable to allocate memory for event log\n");
        return;
    }

    const auto log_size = static_cast<uint32_t>(length);
    memset(table.get(), 0, sizeof(stub_event_log_table) + log_size);
    table->log_size = log_size;
    if (final_events)
        table->final_events_early_size =
            final_events_size(*final_events, *pointer_to<const HeaderEvent>(first));
    table->format_version = static_cast<uint8_t>(format);
    memcpy(table->log, pointer_to<void>(first), log_size);

    if (!failed(install_table(stub_guid_event_log_table, table.get())))
        table.release();
}

struct EventLog {
    EFI_TCG2_EVENT_LOG_FORMAT format;
    PhysicalAddress first = 0;
    PhysicalAddress last = 0;

    /// False if the protocol keeps no log in this format.
    bool fetch(EFI_TCG2_PROTOCOL& protocol)
    {
        BOOLEAN truncated;
        return !failed(protocol.GetEventLog(&protocol, format, &first, &last, &truncated)) && first != 0;
    }
};

} // namespace

void stub_collect_event_log()
{
    EFI_TCG2_PROTOCOL* protocol;
    const bool has_tpm = !failed(locate_protocol(EFI_TCG2_PROTOCOL_GUID, protocol));
    if (!has_tpm && failed(locate_protocol(EFI_CC_MEASUREMENT_PROTOCOL_GUID, protocol)))
        return;

    const EFI_TCG2_FINAL_EVENTS_TABLE* final_events = nullptr;
    EventLog log = {EFI_TCG2_EVENT_LOG_FORMAT_TCG_2};
    if (log.fetch(*protocol)) {
        final_events = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE*>(stub_find_config_table(
            has_tpm ? EFI_TCG2_FINAL_EVENTS_TABLE_GUID : EFI_CC_FINAL_EVENTS_TABLE_GUID));
    } else {
        log = {EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2};
        if (!has_tpm || !log.fetch(*protocol))
            return;
    }

    stub_install_event_log_table(log.format, log.first, log.last, final_events);
}
