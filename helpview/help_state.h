#pragma once
// What the help viewer keeps between its procedures. Owned by the program's main body and
// passed to the procedures that need it.

#include <cstdint>
#include <string>

namespace ferrule::helpview {

struct HelpState {
    std::string arrow_mark;           // "═►", set once at start-up; used in titles and texts
    std::string key;                  // the key just read: one character, or 0 and a scan code
    std::string last_key;             // the key of the previous pass; empty at start
    std::uint16_t video_segment = 0;  // where write_cells stores; set before every use
};

}  // namespace ferrule::helpview
