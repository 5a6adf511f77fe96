#pragma once
// The BIOS printer service for LPT1 (printer 0). FERRULE_LPT1 names the device or file,
// which is made when missing; unless set it is /dev/lp0, which is never made and counts only
// as a device. The printer is opened on first use and stays open; nothing is ever truncated.
// A printer that cannot be opened, and any printer but 0, reports time-out and I/O error.

#include <cstdint>
#include <string>

namespace ferrule::dos {

// Status bits: 0 time-out, 3 I/O error, 4 selected, 5 out of paper, 6 acknowledge, 7 not busy.
inline constexpr std::uint8_t kPrinterTimeout = 0x01;
inline constexpr std::uint8_t kPrinterIoError = 0x08;
inline constexpr std::uint8_t kPrinterSelected = 0x10;
inline constexpr std::uint8_t kPrinterOutOfPaper = 0x20;
inline constexpr std::uint8_t kPrinterAcknowledge = 0x40;
inline constexpr std::uint8_t kPrinterNotBusy = 0x80;

// Where printer 0 writes: FERRULE_LPT1 when set and not empty, else /dev/lp0.
std::string printer_path();

// Appends one byte to printer `printer` and gives the status after it; time-out, I/O error
// or out of paper set means it was not printed. Waits a few seconds at most.
std::uint8_t print_character(std::uint8_t character, int printer = 0);

// The status of printer `printer`.
std::uint8_t printer_status(int printer = 0);

// Why printer `printer` last failed, in words ("no space left on device"); "" before any
// failure.
std::string printer_failure(int printer = 0);

}  // namespace ferrule::dos
