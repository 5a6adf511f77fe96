#include "helpview/help_viewer.h"

#include <array>
#include <string_view>

#include "helpview/help_frame.h"
#include "helpview/help_pages.h"
#include "platform/console.h"
#include "platform/dos/run_command.h"

namespace ferrule::helpview {

namespace {

using namespace std::string_view_literals;

struct PageKey {
    std::string_view key;
    void (*show)(const HelpState&);
};

// F1 to F9: character 0, then scan codes 59 to 67.
constexpr std::array<PageKey, 9> kPageKeys{{
    {"\0\x3B"sv, show_general_page},
    {"\0\x3C"sv, show_run_page},
    {"\0\x3D"sv, show_dos_page},
    {"\0\x3E"sv, show_view_page},
    {"\0\x3F"sv, show_find_page},
    {"\0\x40"sv, show_profile_page},
    {"\0\x41"sv, show_dupes_page},
    {"\0\x42"sv, show_move_page},
    {"\0\x43"sv, show_del_page},
}};

constexpr std::string_view kEscapeKey = "\x1B"sv;

void start_up(HelpState& state) {
    state.arrow_mark = {static_cast<char>(205), static_cast<char>(16)};
    draw_help_screen(state);
    set_colors(15, 1);
    show_general_page(state);
}

// Returns at Esc. A key equal to the previous one, held or pressed again, redraws nothing;
// any other key, ignored or not, becomes the previous one.
void key_loop(HelpState& state) {
    for (;;) {
        state.key = next_key();
        if (state.key != state.last_key) {
            if (state.key == kEscapeKey) return;
            for (const PageKey& page : kPageKeys)
                if (state.key == page.key) {
                    page.show(state);
                    break;
                }
        }
        state.last_key = state.key;
    }
}

void leave(const HelpState& state) {
    show_applets_page(state);
    wait_key();
    set_view(1, 1, 80, 25);
    dos::run_command("CLS");
}

}  // namespace

void run_help_viewer(HelpState& state) {
    start_up(state);
    key_loop(state);
    leave(state);
}

}  // namespace ferrule::helpview
