/*
 * Builds the bridge's one command dispatcher: each command group adds its commands to the same
 * Dispatcher in turn, and the filled dispatcher is returned by value.
 */
#include "commands/registry.hpp"

#include "commands/app.hpp"
#include "commands/external_cli.hpp"
#include "config.hpp"
#include "menu.hpp"

namespace quillary::commands {

bridge::Dispatcher build_dispatcher() {
  bridge::Dispatcher dispatcher;
  register_file_system_commands(dispatcher);
  register_app_commands(dispatcher);
  menu::register_menu_commands(dispatcher);
  register_external_cli_commands(dispatcher);
  config::register_config_commands(dispatcher);
  return dispatcher;
}

}  // namespace quillary::commands
