/*
 * Writes messages to the firmware's console and waits for a key with a time limit. stub_print
 * strips the level from the format, expands the text on the stack and hands it to
 * stub_console_write_utf8, which converts it to UTF-16 and sends it in batches. Everything goes
 * through stub_system_table, which must be set first, and the wait for a key needs boot services
 * too.
 */
#include "stub/base/console.h"

#include "stub/base/format.h"
#include "stub/base/system_table.h"
#include "stub/base/unicode.h"

#include <memory>

using namespace efi;

int32_t stub_log_threshold = threshold_default;

namespace {

constexpr char level_marker = '\001';
constexpr char continuation_level = 'c';
// Lies below every threshold from 0 up, so unmarked text and continuations pass the filter, and
// they get no prefix.
constexpr int32_t no_level = -1;

/// Takes one well-formed sequence, or else one byte as the character of its value.
char32_t take_utf8_character(const char*& text)
{
    const auto lead = static_cast<uint8_t>(*text++);

    uint32_t length = 0;
    // Counts the leading one bits: 0xe2 gives 3. ASCII gives 0 and a stray continuation byte 1,
    // and both are returned as they are.
    while (lead << length & 0x80)
        ++length;
    if (length < 2 || length > 4)
        return lead;

    // The caller's pointer moves past the lead byte only when the whole sequence has proved good.
    // After a failure the next call starts at the byte behind the lead.
    const char* next = text;
    char32_t character = lead & (0x7f >> length);
    for (uint32_t taken = 1; taken < length; ++taken) {
        const auto byte = static_cast<uint8_t>(*next++);
        if ((byte & ~continuation_mask) != continuation_mark)
            return lead;
        character = character << continuation_bits | (byte & continuation_mask);
    }
    // The length test turns down overlong forms: 0xc0 0xaf would decode to '/', which needs only
    // one byte.
    if (character > last_character || is_surrogate(character) || utf8_length(character) != length)
        return lead;

    text = next;
    return character;
}

struct EventCloser {
    void operator()(Event event) const { (void)boot_services().CloseEvent(event); }
};

} // namespace

Status stub_console_write_utf16(const char16_t* text)
{
    return stub_system_table->ConOut->OutputString(stub_system_table->ConOut, text);
}

void stub_console_write_utf8(const char* text)
{
    // A character adds at most two units, and the NUL one more.
    constexpr uint32_t write_above = 125;
    // At most 125 units are held when a character is taken, so two more and the NUL make 128.
    char16_t units[130];
    uint32_t held = 0;

    while (*text != '\0') {
        char32_t character = take_utf8_character(text);
        if (character == '\n') {
            // On this console a line feed only moves down, and the carriage return takes the
            // cursor back to the left.
            units[held++] = '\r';
        } else if (character >= first_paired_character) {
            // U+1F600 leaves 0xf600 here, which becomes the pair 0xd83d, 0xde00.
            const char32_t paired = character - first_paired_character;
            units[held++] = static_cast<char16_t>(first_high_surrogate + (paired >> surrogate_bits));
            character = first_low_surrogate + (paired & surrogate_mask);
        }
        units[held++] = static_cast<char16_t>(character);

        if (held > write_above || *text == '\0') {
            units[held] = 0;
            (void)stub_console_write_utf16(units);
            held = 0;
        }
    }
}

int32_t stub_print(const char* format, ...)
{
    int32_t level = no_level;
    if (format[0] == level_marker) {
        if (format[1] >= '0' && format[1] <= '7')
            level = format[1] - '0';
        if (level != no_level || format[1] == continuation_level)
            format += 2;
    }

    if (level >= stub_log_threshold)
        return 0;
    if (level != no_level)
        stub_console_write_utf8("EFI stub: ");

    // On the stack, so that a failed allocation can be reported too.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    const int32_t length = stub_vformat(text, sizeof text, format, arguments);
    va_end(arguments);

    stub_console_write_utf8(text);
    // The cast makes a negative length count as too long as well.
    if (static_cast<uint32_t>(length) < sizeof text)
        return length;

    stub_console_write_utf8("[Message truncated]\n");
    return -1;
}

Status stub_wait_key_timeout(uint32_t microseconds, EFI_INPUT_KEY& key)
{
    constexpr uint64_t timer_ticks_per_microsecond = 10;

    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* const keyboard = stub_system_table->ConIn;
    if (!keyboard)
        return EFI_UNSUPPORTED;

    Event timer;
    if (auto status = boot_services().CreateEvent(EVT_TIMER, TPL_APPLICATION, nullptr, nullptr, &timer);
        failed(status))
        return status;
    // From here on each return closes the event.
    const std::unique_ptr<OpaqueEvent, EventCloser> timer_owner(timer);

    // The timer counts in units of 100 ns. The 64-bit factor keeps the product from overflowing.
    const uint64_t ticks = microseconds * timer_ticks_per_microsecond;
    if (auto status = boot_services().SetTimer(timer, TimerRelative, ticks); failed(status))
        return status;

    // The order matters: index 0 is the key, and the result below depends on it.
    const Event events[] = {keyboard->WaitForKey, timer};
    UINTN signalled;
    if (auto status = boot_services().WaitForEvent(std::size(events), events, &signalled); failed(status))
        return status;

    return signalled == 0 ? keyboard->ReadKeyStroke(keyboard, &key) : EFI_TIMEOUT;
}
