#pragma once
// Read access to one terminal type's terminfo entry. The only place that talks to the
// terminfo database.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ferrule::terminal {

class TerminfoEntry {
  public:
    // The entry of terminal type `name`; nullopt when the database has none.
    static std::optional<TerminfoEntry> open(const std::string& name);

    // A string capability, its padding removed; "" when the entry lacks it.
    std::string text(const char* capability) const;
    // A string capability with its parameters filled in, padding removed; "" when absent.
    std::string format(const char* capability, int first, int second = 0) const;
    // A numeric capability; -1 when absent.
    int number(const char* capability) const;
    bool flag(const char* capability) const;

  private:
    struct Loaded;
    explicit TerminfoEntry(std::shared_ptr<Loaded> loaded) : loaded_(std::move(loaded)) {}
    std::shared_ptr<Loaded> loaded_;
};

// `text` without terminfo padding ("$<5>", "$<2*/>"): terminals that are emulators need none.
std::string strip_padding(std::string_view text);

}  // namespace ferrule::terminal
