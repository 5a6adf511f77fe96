/*
 * Passes a line to the printer one character at a time and breaks it at 80 columns. Each character
 * goes through send, which returns only if the printer took it, so the column in the state counts
 * accepted characters.
 */
#include "sizewalk/printer_output.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/dos/printer.h"
#include "platform/runtime_error.h"

namespace ferrule::sizewalk {

namespace {

constexpr int kPrinterWidth = 80;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// Without the cast, code page 437 characters above 127 would be negative where char is signed, and
// would count as control characters that take no column.
bool is_control(char character) {
    return static_cast<unsigned char>(character) < 32;
}

void send(char character) {
    const std::uint8_t status = dos::print_character(static_cast<std::uint8_t>(character), 0);
    if ((status & (dos::kPrinterOutOfPaper | dos::kPrinterIoError | dos::kPrinterTimeout)) == 0)
        return;
    const std::string cause = "printer: " + dos::printer_failure(0);
    // Several bits can be set at once: out of paper wins over an I/O error, and a time-out is what
    // remains.
    if (status & dos::kPrinterOutOfPaper) runtime_error(kOutOfPaper, cause);
    if (status & dos::kPrinterIoError) runtime_error(kDeviceIoError, cause);
    runtime_error(kDeviceTimeout, cause);
}

void send_line_end(ReportState& state) {
    send(kCarriageReturn);
    send(kLineFeed);
    state.printer_column = 0;
}

}  // namespace

void print_line(ReportState& state, std::string_view text) {
    const auto width = static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return !is_control(c); }));
    if (state.printer_column + width > kPrinterWidth && width <= kPrinterWidth)
        send_line_end(state);
    // A text of 100 printing characters breaks after 80 and leaves 20 for the last line; one of
    // exactly 80 is followed by an empty line.
    for (char character : text) {
        send(character);
        if (character == kCarriageReturn)
            state.printer_column = 0;
        else if (!is_control(character) && ++state.printer_column == kPrinterWidth)
            send_line_end(state);
    }
    send_line_end(state);
}

}  // namespace ferrule::sizewalk
