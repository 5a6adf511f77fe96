#pragma once
// An in-memory display and scripted keyboard behind the console's backend interface, so
// tests can run console code, type keys (with pauses) and read back every cell.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace ferrule::test {

// Thrown when the program waits for a key after the script has run out, so a test of a
// program that never ends by itself still ends.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the key script ran out while the program waited") {}
};

class MemoryBackend : public Backend {
  public:
    explicit MemoryBackend(bool monochrome = false) : monochrome_(monochrome) {}

    // The script: keys in order, with pauses between them.
    void type(BiosKey key) { script_.push_back({key, 0}); }
    void type_text(std::string_view text);  // ordinary characters
    void type_extended(std::uint8_t scan) { type(BiosKey{0, scan}); }
    void pause(int ms) { script_.push_back({std::nullopt, ms}); }
    bool script_done() const { return script_.empty(); }

    // What the display shows: the last frame presented.
    std::uint8_t character(int row, int column) const;
    std::uint8_t attribute(int row, int column) const;
    const ScreenBytes& cells() const { return cells_; }
    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool bright_backgrounds() const { return bright_backgrounds_; }
    int border() const { return border_; }

    int presents() const { return presents_; }
    int releases() const { return releases_; }
    bool released() const { return released_; }

    bool monochrome() const override { return monochrome_; }
    void present(const Frame& frame) override;
    std::optional<BiosKey> next_key(int timeout_ms) override;
    // Counts as a release of the display while the child runs, and reaps the child.
    void run_child(const std::function<pid_t()>& start) override;

  private:
    struct Step {
        std::optional<BiosKey> key;
        int pause_ms;
    };
    bool monochrome_;
    std::deque<Step> script_;
    ScreenBytes cells_{};
    int cursor_row_ = 1, cursor_column_ = 1;
    bool cursor_visible_ = true, bright_backgrounds_ = false;
    int border_ = 0;
    int presents_ = 0, releases_ = 0;
    bool released_ = false;
};

}  // namespace ferrule::test
