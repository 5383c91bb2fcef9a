#pragma once

#include "bridge/dispatcher.hpp"

namespace quillary::commands {

// Every command of the bridge, for the application and the probe alike.
bridge::Dispatcher build_dispatcher();

// The file commands: read_file, write_file, read_dir, create_new_file,
// remove_file, clear_dir.
void register_file_system_commands(bridge::Dispatcher& dispatcher);

}  // namespace quillary::commands
