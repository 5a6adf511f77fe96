#include "platform/dos/printer.h"

#include <cstdlib>

#include "platform/dos/printer_port.h"

namespace ferrule {

namespace {

constexpr std::chrono::seconds kPrinterPatience{5};

PrinterPort& lpt1() {
    static PrinterPort port(printer_path(), kPrinterPatience);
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

}  // namespace ferrule
