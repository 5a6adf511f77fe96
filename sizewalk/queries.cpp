#include "sizewalk/queries.h"

#include <algorithm>

#include "platform/dos/disk_free_space.h"
#include "platform/dos/printer.h"

namespace ferrule::sizewalk {

void query_drive(ReportState& state, const std::string& drive_text) {
    const int letter = static_cast<unsigned char>(drive_text.front());
    // "C" is 67 and gives 3; a lower-case "c" would give 35, past the drive letters.
    state.drive_number = std::max(letter - 64, 0);
    state.bytes_per_sector = dos::bytes_per_sector(state.drive_number);
}

bool printer_ready() {
    // Equality, not a mask: an error bit beside these two also means not ready.
    return dos::printer_status(0) == (dos::kPrinterNotBusy | dos::kPrinterSelected);
}

}  // namespace ferrule::sizewalk
