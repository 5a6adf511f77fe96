#pragma once
// Environment variables and the working directory set for one test and put back after it.

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace ferrule::test {

// Sets (or, with nullopt, removes) one environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

class ScopedWorkingDirectory {
  public:
    explicit ScopedWorkingDirectory(const std::string& directory) {
        char* old = ::getcwd(nullptr, 0);
        if (old) {
            old_ = old;
            std::free(old);
        }
        if (::chdir(directory.c_str()) != 0)
            throw std::runtime_error("cannot change to " + directory);
    }
    ~ScopedWorkingDirectory() {
        if (!old_.empty() && ::chdir(old_.c_str()) != 0) std::abort();
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

  private:
    std::string old_;
};

}  // namespace ferrule::test
