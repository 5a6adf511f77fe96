/*
 * Loads a terminal type through setupterm and answers capability queries as plain C++ values. The
 * library works on one global current terminal, so open() puts the previous one back after
 * loading, and each query swaps its own in for the length of the call. Copies of an entry share
 * one loaded terminal, freed with the last of them.
 */
#include "platform/terminal/terminfo_entry.h"

#include <curses.h>
#include <term.h>

namespace ferrule::terminal {

// The entry's terminal is made current only while it is read, so that it never disturbs
// the terminal of a curses screen.
struct TerminfoEntry::Loaded {
    TERMINAL* terminal = nullptr;
    ~Loaded() {
        if (terminal) del_curterm(terminal);
    }
};

namespace {

class MadeCurrent {
  public:
    explicit MadeCurrent(TERMINAL* terminal) : previous_(set_curterm(terminal)) {}
    ~MadeCurrent() { set_curterm(previous_); }
    MadeCurrent(const MadeCurrent&) = delete;
    MadeCurrent& operator=(const MadeCurrent&) = delete;

  private:
    TERMINAL* previous_;
};

bool is_string(const char* value) {
    // tigetstr gives null for an absent capability and -1 for a name that is not a string
    // capability.
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

std::optional<TerminfoEntry> TerminfoEntry::open(const std::string& name) {
    if (name.empty()) return std::nullopt;
    TERMINAL* previous = cur_term;
    int error = 0;
    // With an error pointer given, setupterm returns on failure instead of printing a message and
    // exiting.
    const int result = setupterm(name.c_str(), 1, &error);
    TERMINAL* loaded = set_curterm(previous);
    if (result != OK) {
        // A failed load may have left the current terminal unchanged; deleting it then would
        // destroy the one in use before.
        if (loaded != previous) del_curterm(loaded);
        return std::nullopt;
    }
    auto entry = std::make_shared<Loaded>();
    entry->terminal = loaded;
    return TerminfoEntry(std::move(entry));
}

std::string TerminfoEntry::text(const char* capability) const {
    MadeCurrent current(loaded_->terminal);
    const char* value = tigetstr(capability);
    return is_string(value) ? strip_padding(value) : std::string();
}

std::string TerminfoEntry::format(const char* capability, int first, int second) const {
    MadeCurrent current(loaded_->terminal);
    const char* value = tigetstr(capability);
    if (!is_string(value)) return {};
    const char* filled = tiparm(value, first, second);
    // tiparm's result lies in storage that a later call reuses, so it is copied out at once.
    return filled ? strip_padding(filled) : std::string();
}

int TerminfoEntry::number(const char* capability) const {
    MadeCurrent current(loaded_->terminal);
    const int value = tigetnum(capability);
    // Folds -2, for a name that is not numeric, into the -1 for absent.
    return value >= 0 ? value : -1;
}

bool TerminfoEntry::flag(const char* capability) const {
    MadeCurrent current(loaded_->terminal);
    return tigetflag(capability) > 0;
}

std::string strip_padding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "ab$<5>c" becomes "abc", while "$<x>" or an unclosed "$<5" is kept as ordinary text.
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
            const std::size_t end = text.find('>', i + 2);
            if (end != std::string_view::npos &&
                text.substr(i + 2, end - i - 2).find_first_not_of("0123456789.*/") ==
                    std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace ferrule::terminal
