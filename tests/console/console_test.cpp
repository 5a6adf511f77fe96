#include "platform/console.h"

#include <gtest/gtest.h>

#include "tests/support/memory_backend.h"
#include "tests/support/screen_picture.h"

namespace ferrule {
namespace {

TEST(Console, WritesAtTheCursorInTheCurrentColours) {
    test::MemoryBackend display;
    run_on_backend(display, BreakMode::deferred, [] {
        set_colors(14, 1);
        locate(3, 5);
        write_text("Hi");
    });
    EXPECT_EQ(test::row_text(display.cells(), 3, 5, 2), "Hi");
    EXPECT_EQ(display.attribute(3, 5), 0x1E);
}

}  // namespace
}  // namespace ferrule
