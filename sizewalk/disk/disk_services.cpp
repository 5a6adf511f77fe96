/*
 * Reads attribute, size and read result from the one current search record, so another search
 * changes what these functions answer.
 */
#include "sizewalk/disk/disk_services.h"

namespace ferrule::sizewalk::disk {

dos::SearchRecord& transfer_area_address() {
    return dos::current_search_record();
}

int entry_attribute() {
    return transfer_area_address().attribute;
}

std::int64_t entry_size() {
    return dos::found_size(transfer_area_address());
}

dos::DirectoryRead directory_read() {
    return transfer_area_address().read;
}

}  // namespace ferrule::sizewalk::disk
