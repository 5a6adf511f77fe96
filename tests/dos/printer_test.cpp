/*
 * Checks how a PrinterPort turns a host path into a parallel printer, and how a port register
 * becomes a BIOS status byte. A port test typically prepares an entry in a temporary tree, opens a
 * port on it, asks for status(), sends bytes with put(), and then reads the host side back to see
 * what arrived. Refusals are checked from both ends: the port must not report ready, and the tree,
 * terminal or disk must be unchanged. The last test uses the free functions instead, which take
 * their path from the environment.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/printer.h"
#include "platform/dos/printer_port.h"
#include "platform/dos/printer_status.h"
#include "platform/unique_fd.h"
#include "tests/support/loop_device.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace ferrule::dos {
namespace {

using namespace std::chrono_literals;

// A refusal may set different bits depending on its cause, so tests mask the status with this and
// accept any nonzero result instead of one exact value.
constexpr std::uint8_t kNotPrinted = kPrinterTimeout | kPrinterIoError | kPrinterOutOfPaper;

struct PortCase {
    std::uint8_t port;
    std::uint8_t bios;
    const char* state;
};

TEST(PrinterStatus, PortRegisterBecomesTheBiosByte) {
    // Each expected byte is the register with its low three bits cleared and bits 6 and 3
    // inverted, that is (port & 0xF8) ^ 0x48. For 0xDF this gives 0xD8 ^ 0x48 = 0x90, and for 0x00
    // it gives 0x48.
    const PortCase cases[] = {
        {0xD8, 0x90, "ready: not busy, selected, no error, acknowledge idle"},
        {0xDF, 0x90, "the low bits of the register mean nothing"},
        {0x58, 0x10, "busy"},
        {0x98, 0xD0, "acknowledging"},
        {0xF8, 0xB0, "out of paper"},
        {0xD0, 0x98, "error line low"},
        {0xC8, 0x80, "not selected"},
        {0x00, 0x48, "nothing connected drives every line low"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bios_status_from_port(c.port), c.bios)
            << std::hex << "port " << int(c.port) << " (" << c.state << ")";
}

// A file that cannot be opened also reads as an empty string, so an empty result does not prove
// that the file exists.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class PrinterPortTest : public ::testing::Test {
  protected:
    test::TempTree tree;
};

TEST_F(PrinterPortTest, AFileIsReadyAndGetsTheBytesAppended) {
    tree.add_file("out", "earlier\n");
    PrinterPort port(tree.path("out"), 1s, PrinterPath::named);
    EXPECT_EQ(port.status(), kPrinterReady);
    // The length is given because the text holds a zero byte; without it the string would end
    // after "Volumn\x01", 7 bytes instead of 11.
    const std::string sent("Volumn\x01\0\xFF\r\n", 11);
    for (char c : sent) EXPECT_EQ(port.put(static_cast<std::uint8_t>(c)), kPrinterReady);
    // The port is still open here, so the bytes must reach the file without waiting for it to be
    // closed.
    EXPECT_EQ(contents(tree.path("out")), "earlier\n" + sent);
}

TEST_F(PrinterPortTest, APathThatDoesNotOpenIsNotReady) {
    PrinterPort port(tree.path("missing/lpt1"), 1s, PrinterPath::named);
    EXPECT_NE(port.status(), kPrinterReady);
    EXPECT_NE(port.put('x') & kNotPrinted, 0);
    // An empty listing shows that the missing parent directory was not created either.
    EXPECT_TRUE(test::host_listing(tree.root()).empty());
}

TEST_F(PrinterPortTest, AFileNotThereYetIsMadeAndPrintedTo) {
    PrinterPort port(tree.path("new"), 1s, PrinterPath::named);
    EXPECT_EQ(port.status(), kPrinterReady);
    EXPECT_EQ(port.put('A'), kPrinterReady);
    EXPECT_EQ(contents(tree.path("new")), "A");
}

TEST_F(PrinterPortTest, AFifoIsReadyOnlyWithAReader) {
    tree.add_fifo("fifo");
    PrinterPort without(tree.path("fifo"), 1s, PrinterPath::named);
    EXPECT_NE(without.status(), kPrinterReady) << "no reader";
    EXPECT_NE(without.put('x') & kNotPrinted, 0) << "no reader";

    // Without O_NONBLOCK this open would wait for a writer, and the port that will write is only
    // made further down in the same thread.
    UniqueFd reader(::open(tree.path("fifo").c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader);
    PrinterPort with(tree.path("fifo"), 1s, PrinterPath::named);
    EXPECT_EQ(with.status(), kPrinterReady);
    EXPECT_EQ(with.put('A'), kPrinterReady);
    char got = 0;
    EXPECT_EQ(::read(reader.get(), &got, 1), 1);
    EXPECT_EQ(got, 'A');

    // Writing to a FIFO whose last reader is gone raises SIGPIPE, which by default ends the
    // process, so the port has to turn this into a status for the test to go on.
    reader.reset();
    EXPECT_EQ(with.put('B'), kPrinterIoError) << "the reader went away";
}

// A listening-free socket bound at `path`, as a service would leave one.
UniqueFd bound_socket(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a path exactly as long as sun_path is
    // refused too. Failures come back as an empty descriptor, which the caller must test.
    if (!fd || path.size() >= sizeof address.sun_path) return UniqueFd();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return UniqueFd();
    return fd;
}

struct NotAPrinter {
    const char* name;
    std::string path;
    PrinterPath kind;
};

// None of these is ready, and none is touched: no file is made, no byte arrives anywhere.
TEST_F(PrinterPortTest, OnlyFilesFifosAndCharacterDevicesOtherThanTerminalsArePrinters) {
    // O_NONBLOCK lets the read at the end of the test return -1 at once when nothing was written,
    // and O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
    UniqueFd terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(terminal && ::grantpt(terminal.get()) == 0 && ::unlockpt(terminal.get()) == 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied into a
    // string.
    const std::string terminal_path = ::ptsname(terminal.get());
    tree.add_directory("directory");
    const UniqueFd socket = bound_socket(tree.path("socket"));
    ASSERT_TRUE(socket);
    tree.add_symlink("to-terminal", terminal_path);
    tree.add_symlink("to-directory", "directory");
    tree.add_file("lp1", "left by an earlier program\n");

    // The kind decides the first two cases: with PrinterPath::named a missing file is made and an
    // existing one is appended to, while the same entries under PrinterPath::parallel_port must be
    // refused.
    const NotAPrinter cases[] = {
        {"the default path, missing", tree.path("lp0"), PrinterPath::parallel_port},
        {"the default path, a file", tree.path("lp1"), PrinterPath::parallel_port},
        {"a missing path below a file", tree.path("to-terminal/lpt1"), PrinterPath::named},
        {"a directory", tree.path("directory"), PrinterPath::named},
        {"a link to a directory", tree.path("to-directory"), PrinterPath::named},
        {"a socket", tree.path("socket"), PrinterPath::named},
        {"a terminal", terminal_path, PrinterPath::named},
        {"a link to a terminal", tree.path("to-terminal"), PrinterPath::named},
    };
    for (const NotAPrinter& c : cases) {
        PrinterPort port(c.path, 100ms, c.kind);
        EXPECT_NE(port.status(), kPrinterReady) << c.name;
        EXPECT_NE(port.put('x') & kNotPrinted, 0) << c.name;
        EXPECT_NE(port.failure(), "") << c.name;
    }
    // The listing is sorted because its order is not relied on, and the exact list also proves
    // that "lp0" was not made.
    std::vector<std::string> names = test::host_listing(tree.root());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"directory", "lp1", "socket", "to-directory",
                                               "to-terminal"}))
        << "something was made";
    EXPECT_EQ(contents(tree.path("lp1")), "left by an earlier program\n");
    EXPECT_TRUE(test::host_listing(tree.path("directory")).empty());
    char got = 0;
    EXPECT_EQ(::read(terminal.get(), &got, 1), -1) << "the terminal was written to";

    PrinterPort null("/dev/null", 100ms, PrinterPath::parallel_port);
    EXPECT_EQ(null.status(), kPrinterReady) << "a character device that is not a terminal";
    EXPECT_EQ(null.put('x'), kPrinterReady);
}

// A disk named as the printer (a typo for the parallel port) is not ready and keeps every
// byte, whether named directly, by a node of its own elsewhere, or by a symbolic link.
TEST_F(PrinterPortTest, ADiskIsNeverAPrinter) {
    std::string bytes(64 * 1024, '\0');
    // The pattern repeats every 251 bytes, which does not line up with 512-byte sectors, so a
    // moved block would show as well as a changed one. Byte 0 is 0, so a 'V' written at the start
    // would be noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    tree.add_file("disk.img", bytes);
    const auto disk = test::LoopDevice::attach(tree.path("disk.img"));
    if (!disk) GTEST_SKIP() << "no loop device can be set up here";
    ASSERT_EQ(disk->contents(), bytes);
    tree.add_symlink("to-disk", disk->path());
    std::vector<std::string> paths = {disk->path(), tree.path("to-disk")};
    // Making a block node usually needs privileges; where it fails, the test goes on with the
    // other two paths.
    if (::mknod(tree.path("node").c_str(), S_IFBLK | 0600, disk->number()) == 0)
        paths.push_back(tree.path("node"));

    for (const std::string& path : paths)
        for (const PrinterPath kind : {PrinterPath::named, PrinterPath::parallel_port}) {
            PrinterPort port(path, 100ms, kind);
            EXPECT_NE(port.status(), kPrinterReady) << path;
            EXPECT_NE(port.put('V') & kNotPrinted, 0) << path;
            EXPECT_EQ(port.failure(), "a disk, not a printer") << path;
        }
    EXPECT_EQ(disk->contents(), bytes) << "the disk was written to";
}

TEST_F(PrinterPortTest, APrinterThatTakesNothingTimesOut) {
    tree.add_fifo("fifo");
    UniqueFd reader(::open(tree.path("fifo").c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader);
    PrinterPort port(tree.path("fifo"), 20ms, PrinterPath::named);
    // The reader takes nothing, so the pipe fills and put() must give up. The bound of 2097152
    // bytes ends the loop even if put() keeps reporting ready, and the check after it then fails.
    constexpr int kMoreThanAnyPipeHolds = 1 << 21;
    std::uint8_t status = kPrinterReady;
    for (int i = 0; i < kMoreThanAnyPipeHolds && status == kPrinterReady; ++i)
        status = port.put('x');
    EXPECT_EQ(status, kPrinterTimeout);
}

TEST_F(PrinterPortTest, NoSpaceIsOutOfPaper) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    PrinterPort port("/dev/full", 1s, PrinterPath::parallel_port);
    EXPECT_EQ(port.status(), kPrinterReady);
    // Every write to /dev/full fails with ENOSPC, although opening it succeeds, so status() is
    // ready and only put() finds out.
    EXPECT_EQ(port.put('x'), kPrinterOutOfPaper);
    EXPECT_EQ(port.failure(), "no space left on device");
}

TEST_F(PrinterPortTest, Lpt1IsTheNamedPathAndOtherPrintersAreAbsent) {
    tree.add_file("lpt1");
    test::ScopedEnv named("FERRULE_LPT1", tree.path("lpt1"));
    EXPECT_EQ(printer_status(), kPrinterReady);
    EXPECT_EQ(print_character('\r'), kPrinterReady);
    EXPECT_EQ(print_character('\n'), kPrinterReady);
    EXPECT_EQ(contents(tree.path("lpt1")), "\r\n");
    EXPECT_NE(printer_status(1), kPrinterReady);
}

}  // namespace
}  // namespace ferrule::dos
