#pragma once
// A stack for a walk that goes as deep as the tree: the walk recurses once per level, and a
// thread's usual stack holds some ten thousand levels at most. The stack is reserved large
// and taken up only as deep as the walk goes, so a shallow walk costs no more than before.

#include <functional>

namespace ferrule::dos {

// Runs `body` on a thread of its own whose stack is reserved for a deep walk, and waits for
// it; whatever `body` throws is thrown here again. Signals go to the thread that called.
void run_on_deep_stack(const std::function<void()>& body);

// Whether the stack `body` runs on is too nearly used up for one more level of the walk;
// always false on any other thread. The walk then stops as when memory runs out.
bool deep_stack_nearly_full();

}  // namespace ferrule::dos
