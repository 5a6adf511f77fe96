#include "platform/dos/printer.h"

#include <chrono>
#include <cstdlib>

#include "platform/dos/printer_port.h"

namespace ferrule::dos {

namespace {

constexpr std::chrono::seconds kPrinterPatience{5};

// A file that FERRULE_LPT1 names is made when it is not there; the parallel port is not, or a
// machine without one would find a file posing as its printer from then on.
PrinterPort& lpt1() {
    static PrinterPort port = [] {
        const char* path = std::getenv("FERRULE_LPT1");
        if (path && *path) return PrinterPort(path, kPrinterPatience, PrinterPath::named);
        return PrinterPort("/dev/lp0", kPrinterPatience, PrinterPath::parallel_port);
    }();
    return port;
}

}  // namespace

std::string printer_path() {
    const char* path = std::getenv("FERRULE_LPT1");
    return path && *path ? path : "/dev/lp0";
}

std::uint8_t print_character(std::uint8_t character, int printer) {
    return printer == 0 ? lpt1().put(character) : kPrinterAbsent;
}

std::uint8_t printer_status(int printer) {
    return printer == 0 ? lpt1().status() : kPrinterAbsent;
}

std::string printer_failure(int printer) {
    return printer == 0 ? lpt1().failure() : "no such printer";
}

}  // namespace ferrule::dos
