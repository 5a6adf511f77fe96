#pragma once
// Host file names (UTF-8 bytes, in principle any bytes but "/" and NUL) and the code page 437
// names the programs see.

#include <string>
#include <string_view>

namespace ferrule::dos {

// The code page 437 form of a host name: each UTF-8 character that code page 437 has becomes
// its byte (ASCII, control characters included, stays as it is); any other character, and
// each byte that is not valid UTF-8, becomes "?". Never longer than `host_name`.
std::string display_name(std::string_view host_name);

// Appends display_name(host_name) to `out`.
void append_display_name(std::string& out, std::string_view host_name);

// The host spelling whose display name is `name`: ASCII as it is, other bytes as the UTF-8 of
// their glyph. Which host name this is when several look alike is not known from the name.
std::string host_spelling(std::string_view name);

// Appends `host_name` as text that is safe to print: in UTF-8 when `utf8`, else in ASCII.
// Every control character, every byte that is not valid UTF-8 and, without `utf8`, every
// character beyond ASCII becomes "?".
void append_printable_name(std::string& out, std::string_view host_name, bool utf8);

// Appends `host_name` with the bytes the host gives it, in any locale, as du writes names:
// only control characters (C0, DEL, and C1 in UTF-8 form) become "?", so that the name stays
// on one line and cannot steer a terminal. Each "/" of a path becomes `separator`.
void append_whole_name(std::string& out, std::string_view host_name, char separator = '/');

// True when `host_name` is plain ASCII, so that it is its own display name.
bool is_ascii(std::string_view host_name);

}  // namespace ferrule::dos
