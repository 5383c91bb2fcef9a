#pragma once

#include "bridge/dispatcher.hpp"

namespace quillary::commands {

// drafts_dir, startup_paths and quit_app.
void register_app_commands(bridge::Dispatcher& dispatcher);

}  // namespace quillary::commands
