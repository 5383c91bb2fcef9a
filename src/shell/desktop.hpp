#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillary::shell {

// Asks the desktop's file manager to show `path` selected; where no file
// manager offers that, opens the folder that holds it. `done` gets nothing on
// success or the reason it failed. Main thread.
void show_in_folder(const std::string& path,
                    std::function<void(std::optional<std::string> error)> done);

}  // namespace quillary::shell
