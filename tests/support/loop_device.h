#pragma once
// A real block device for tests that must show a disk is never written: a loop device over a
// small file of known bytes, detached again at the end. Needs the rights to set one up (root).

#include <sys/types.h>

#include <optional>
#include <string>

namespace ferrule::test {

class LoopDevice {
  public:
    // Sets up a loop device over `backing_file`; nullopt when this machine or user cannot.
    static std::optional<LoopDevice> attach(const std::string& backing_file);
    ~LoopDevice();
    LoopDevice(LoopDevice&& other) noexcept;
    LoopDevice& operator=(LoopDevice&&) = delete;
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& path() const { return path_; }  // such as /dev/loop3
    dev_t number() const { return number_; }
    // Every byte of the device, read through the device itself; "" when it cannot be read.
    std::string contents() const;

  private:
    LoopDevice(std::string path, dev_t number) : path_(std::move(path)), number_(number) {}

    std::string path_;
    dev_t number_ = 0;
};

}  // namespace ferrule::test
