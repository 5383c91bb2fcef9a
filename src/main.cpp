#include <glib.h>

#include "app_state.hpp"
#include "commands/registry.hpp"
#include "shell/application.hpp"

int main(int argc, char** argv) {
  g_set_application_name("Quillary");
  // Documents handed over at start-up travel as "open-paths", not as
  // start-up paths, so the list stays empty.
  quillary::AppState state({});
  const quillary::bridge::Dispatcher dispatcher = quillary::commands::build_dispatcher();
  quillary::shell::Application app(state, dispatcher);
  return app.run(argc, argv);
}
