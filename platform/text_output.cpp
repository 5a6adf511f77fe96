#include "platform/text_output.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ferrule {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

TextOutput::TextOutput(int fd) : fd_(fd) {
    buffer_.reserve(kBufferSize);
}

TextOutput::~TextOutput() {
    flush();
}

int TextOutput::write(std::string_view text) {
    if (error_ != 0) return error_;
    buffer_ += text;
    return buffer_.size() >= kBufferSize ? flush() : 0;
}

int TextOutput::flush() {
    if (error_ != 0) return error_;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes nothing and gives no reason is taken as a full device.
            error_ = written < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return error_;
}

bool utf8_locale() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace ferrule
