#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/dos/printer.h"
#include "platform/dos/printer_port.h"
#include "platform/dos/printer_status.h"
#include "platform/unique_fd.h"
#include "tests/dos/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace ferrule {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kNotPrinted = kPrinterTimeout | kPrinterIoError | kPrinterOutOfPaper;

struct PortCase {
    std::uint8_t port;
    std::uint8_t bios;
    const char* state;
};

TEST(PrinterStatus, PortRegisterBecomesTheBiosByte) {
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
    PrinterPort port(tree.path("out"), 1s);
    EXPECT_EQ(port.status(), kPrinterReady);
    const std::string sent("Volumn\x01\0\xFF\r\n", 11);
    for (char c : sent) EXPECT_EQ(port.put(static_cast<std::uint8_t>(c)), kPrinterReady);
    EXPECT_EQ(contents(tree.path("out")), "earlier\n" + sent);
}

TEST_F(PrinterPortTest, APathThatDoesNotOpenIsNotReady) {
    PrinterPort port(tree.path("missing/lpt1"), 1s);
    EXPECT_NE(port.status(), kPrinterReady);
    EXPECT_NE(port.put('x') & kNotPrinted, 0);
    EXPECT_TRUE(test::host_listing(tree.root()).empty());
}

TEST_F(PrinterPortTest, AFileNotThereYetIsMadeAndPrintedTo) {
    PrinterPort port(tree.path("new"), 1s);
    EXPECT_EQ(port.status(), kPrinterReady);
    EXPECT_EQ(port.put('A'), kPrinterReady);
    EXPECT_EQ(contents(tree.path("new")), "A");
}

TEST_F(PrinterPortTest, AFifoIsReadyOnlyWithAReader) {
    tree.add_fifo("fifo");
    PrinterPort without(tree.path("fifo"), 1s);
    EXPECT_NE(without.status(), kPrinterReady) << "no reader";
    EXPECT_NE(without.put('x') & kNotPrinted, 0) << "no reader";

    UniqueFd reader(::open(tree.path("fifo").c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader);
    PrinterPort with(tree.path("fifo"), 1s);
    EXPECT_EQ(with.status(), kPrinterReady);
    EXPECT_EQ(with.put('A'), kPrinterReady);
    char got = 0;
    EXPECT_EQ(::read(reader.get(), &got, 1), 1);
    EXPECT_EQ(got, 'A');

    reader.reset();
    EXPECT_EQ(with.put('B'), kPrinterIoError) << "the reader went away";
}

TEST_F(PrinterPortTest, APrinterThatTakesNothingTimesOut) {
    tree.add_fifo("fifo");
    UniqueFd reader(::open(tree.path("fifo").c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader);
    PrinterPort port(tree.path("fifo"), 20ms);
    constexpr int kMoreThanAnyPipeHolds = 1 << 21;
    std::uint8_t status = kPrinterReady;
    for (int i = 0; i < kMoreThanAnyPipeHolds && status == kPrinterReady; ++i)
        status = port.put('x');
    EXPECT_EQ(status, kPrinterTimeout);
}

TEST_F(PrinterPortTest, NoSpaceIsOutOfPaper) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    PrinterPort port("/dev/full", 1s);
    EXPECT_EQ(port.status(), kPrinterReady);
    EXPECT_EQ(port.put('x'), kPrinterOutOfPaper);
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
}  // namespace ferrule
