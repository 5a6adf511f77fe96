#include "platform/dos/printer_status.h"

#include <linux/lp.h>

#include "platform/dos/printer.h"

namespace ferrule::dos {

namespace {

struct PortLine {
    int port_bit;
    std::uint8_t bios_bit;
    bool active_low;  // the register shows the line's level, the BIOS shows the condition
};

// The port inverts the busy line itself, so its bit already reads "not busy".
constexpr PortLine kLines[] = {
    {LP_PBUSY, kPrinterNotBusy, false},     {LP_PACK, kPrinterAcknowledge, true},
    {LP_POUTPA, kPrinterOutOfPaper, false}, {LP_PSELECD, kPrinterSelected, false},
    {LP_PERRORP, kPrinterIoError, true},
};

}  // namespace

std::uint8_t bios_status_from_port(std::uint8_t port_status) {
    std::uint8_t status = 0;
    for (const PortLine& line : kLines) {
        const bool high = (port_status & line.port_bit) != 0;
        if (high != line.active_low) status |= line.bios_bit;
    }
    return status;
}

}  // namespace ferrule::dos
