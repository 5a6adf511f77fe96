// One write loop serves the terminal, the emergency restore and the text report: it must
// hand over every byte even when the descriptor is non-blocking and full, and say why not.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/unique_fd.h"
#include "platform/write_fully.h"

namespace ferrule {
namespace {

TEST(WriteFully, WaitsOnAFullNonBlockingPipeUntilAllIsRead) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd reader(ends[0]), writer(ends[1]);
    ASSERT_EQ(::fcntl(writer.get(), F_SETFL, O_NONBLOCK), 0);
    std::string sent(1 << 20, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);

    std::string received;
    std::thread drain([&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(reader.get(), buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(got));
    });
    const int error = write_fully(writer.get(), sent);
    writer.reset();
    drain.join();
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

TEST(WriteFully, GivesTheReasonOfAFailedWrite) {
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    EXPECT_EQ(write_fully(full.get(), "text"), ENOSPC);

    EXPECT_EQ(write_fully(-1, "text"), EBADF);
}

}  // namespace
}  // namespace ferrule
