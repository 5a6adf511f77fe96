/*
 * Keeps one program-wide counter, which note_activity raises and activity_count reads.
 */
#include "platform/activity.h"

namespace ferrule {

namespace {
std::uint64_t work_done = 0;
}

void note_activity() noexcept {
    ++work_done;
}
std::uint64_t activity_count() noexcept {
    return work_done;
}

}  // namespace ferrule
