#pragma once
// The BIOS printer status byte from the parallel port's status register.

#include <cstdint>

namespace ferrule::dos {

// The status byte the BIOS gives for the raw status register `port_status` (as the
// parallel-port driver reports it): not busy, acknowledge, out of paper, selected and I/O
// error. A ready printer's register reads D8h and gives 90h.
std::uint8_t bios_status_from_port(std::uint8_t port_status);

}  // namespace ferrule::dos
