#pragma once
// Text written to a descriptor that is not a terminal, such as a file or a pipe: gathered in
// a buffer and written out in large pieces.

#include <string>
#include <string_view>

#include "platform/protected_link_walk.h"

namespace ferrule {

inline constexpr int kStandardOutput = 1;

class TextOutput {
  public:
    // Writes to `fd`, which stays the caller's.
    explicit TextOutput(int fd);
    // Writes out what is left, if nothing failed before.
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // Adds `text`; writes the buffer out once it is full. Gives 0, or the errno of a failed
    // write: from then on nothing more is written.
    int write(std::string_view text);
    // Writes out the buffer. Gives 0, or the errno of the failed write.
    int flush();

  private:
    int fd_;
    int error_ = 0;
    std::string buffer_;
};

// The file `path` opened for writing, made when missing (0666 less the umask) and emptied when
// there; a symbolic link on the way is followed only where another user cannot have planted
// it (see protected_link_walk.h).
OpenedFile create_output_file(const std::string& path);

// Whether the locale's character set is UTF-8.
bool utf8_locale();

}  // namespace ferrule
