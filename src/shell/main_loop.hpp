#pragma once

#include <functional>

namespace quillary::shell {

// Runs `work` on the main thread's loop, from any thread, in call order.
void post_to_main(std::function<void()> work);

}  // namespace quillary::shell
