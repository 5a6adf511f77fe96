/*
 * Replaces screen and keyboard with memory: present copies each frame into members for reading
 * back, and next_key plays the keys and pauses queued in script_.
 */
#include "tests/support/memory_backend.h"

#include <sys/wait.h>

#include <cerrno>
#include <functional>
#include <string_view>

namespace ferrule::test {

void MemoryBackend::type_text(std::string_view text) {
    for (char c : text) type(BiosKey{static_cast<std::uint8_t>(c), 0});
}

std::uint8_t MemoryBackend::character(int row, int column) const {
    return cells_[cell_offset(row, column)];
}

std::uint8_t MemoryBackend::attribute(int row, int column) const {
    return cells_[cell_offset(row, column) + 1];
}

void MemoryBackend::present(const Frame& frame) {
    ++presents_;
    cells_ = frame.cells;
    cursor_row_ = frame.cursor_row;
    cursor_column_ = frame.cursor_column;
    cursor_visible_ = frame.cursor_visible;
    bright_backgrounds_ = frame.bright_backgrounds;
    border_ = frame.border;
}

// Pauses use up the timeout without sleeping. Given a 300 ms pause, a call with 100 returns
// nothing and leaves 200; a call with 500 then passes it with 300 left for the next step.
std::optional<BiosKey> MemoryBackend::next_key(int timeout_ms) {
    while (!script_.empty()) {
        Step& step = script_.front();
        if (step.key) {
            BiosKey key = *step.key;
            script_.pop_front();
            return key;
        }
        if (timeout_ms <= 0) return std::nullopt;
        if (step.pause_ms > timeout_ms) {
            step.pause_ms -= timeout_ms;
            return std::nullopt;
        }
        timeout_ms -= step.pause_ms;
        script_.pop_front();
    }
    // With time left and no steps, a real wait would never see a key; a zero timeout just gets
    // nothing.
    if (timeout_ms > 0) throw ScriptExhausted();
    return std::nullopt;
}

void MemoryBackend::run_child(const std::function<pid_t()>& start) {
    ++releases_;
    released_ = true;
    if (const pid_t child = start(); child > 0) {
        int status = 0;
        // A signal can interrupt waitpid, and without the retry this would return while the child
        // still runs.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    released_ = false;
}

}  // namespace ferrule::test
