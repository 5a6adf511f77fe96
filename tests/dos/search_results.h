#pragma once
// What searches give, entry by entry, as the directory search tests compare it.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dir_search.h"

namespace ferrule::dos {

struct Found {
    std::string name;
    int attribute;
    std::int64_t size;
    bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{\"" << f.name << "\", " << f.attribute << ", " << f.size << "}";
}

// The entry the current record gave last, named `name`.
inline Found found(std::string name) {
    SearchRecord& record = current_search_record();
    return {std::move(name), record.attribute, found_size(record)};
}

// Every entry a search gives, with the attribute and size it records.
inline std::vector<Found> search_all(const std::string& search_path, int mask) {
    std::vector<Found> all;
    for (std::string name = find_first(search_path, mask); !name.empty(); name = find_next())
        all.push_back(found(std::move(name)));
    return all;
}

}  // namespace ferrule::dos
