#pragma once
// One printer: a parallel-port device or any path that takes bytes and keeps them (a file, a
// FIFO with a reader, /dev/null), held open from the first use to the end. A disk, a
// directory, a socket or a terminal is never a printer, and nothing is ever truncated.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace ferrule::dos {

// The status of a printer that cannot be opened: time-out and I/O error.
inline constexpr std::uint8_t kPrinterAbsent = 0x09;
// The status of a path that takes bytes but has no status of its own: not busy, selected.
inline constexpr std::uint8_t kPrinterReady = 0x90;

// A path the user named, which is made as a file when it is not there; or the parallel port's
// own device, which is never made and must be a device.
enum class PrinterPath { named, parallel_port };

class PrinterPort {
  public:
    // `patience`: how long a byte may wait for the printer to take it before the time-out.
    PrinterPort(std::string path, std::chrono::milliseconds patience, PrinterPath kind);

    // The BIOS status byte. A device with a port status gives it; another path that opens for
    // writing without waiting gives 90h; a path that does not open gives kPrinterAbsent (or
    // out of paper when that is why).
    std::uint8_t status();

    // Appends `byte` and gives the status after it: time-out when the printer took nothing
    // within the patience, out of paper when there is no space, I/O error for any other
    // failure. After a failure the printer is opened anew on its next use.
    std::uint8_t put(std::uint8_t byte);

    // Why the printer last failed to open or to take a byte, in words ("no space left on
    // device"); "" before any failure.
    const std::string& failure() const { return failure_; }

  private:
    bool open();
    bool refuse(std::string why);  // notes why and gives false
    std::uint8_t written_status();

    std::string path_;
    std::chrono::milliseconds patience_;
    PrinterPath kind_;
    UniqueFd fd_;
    std::uint8_t open_failure_ = 0;  // status of the last failed open
    std::string failure_;
};

}  // namespace ferrule::dos
