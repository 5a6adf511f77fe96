/*
 * Gathers text in memory and hands it to write_fully in pieces of at least 64 KiB, with the rest
 * going out on flush or destruction. The first errno is kept and stops all later output.
 */
#include "platform/text_output.h"

#include <fcntl.h>
#include <langinfo.h>

#include <cstring>

#include "platform/write_fully.h"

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
    error_ = write_fully(fd_, buffer_);
    // Cleared on failure too: the text of a failed write is dropped, not tried again.
    buffer_.clear();
    return error_;
}

OpenedFile create_output_file(const std::string& path) {
    return open_without_planted_links(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

bool utf8_locale() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace ferrule
