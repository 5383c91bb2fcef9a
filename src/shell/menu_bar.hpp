#pragma once

#include <functional>
#include <set>
#include <string>

#include <gtk/gtk.h>

#include "error.hpp"
#include "menu.hpp"
#include "shell/gobject_ptr.hpp"

namespace quillary::shell {

// The native menu facility: turns a built menu into a GMenu model on the
// application, with one parameterised action for every item of the
// program's own ("app.menu" with the item id as target; ids contain "_",
// which action names forbid) and one for the standard editing items.
class MenuBarInstaller {
 public:
  using ChoiceHandler = std::function<void(const std::string& id)>;
  using EditHandler = std::function<void(menu::StandardItem item)>;

  MenuBarInstaller(GtkApplication* app, ChoiceHandler on_choice, EditHandler on_edit);
  MenuBarInstaller(const MenuBarInstaller&) = delete;
  MenuBarInstaller& operator=(const MenuBarInstaller&) = delete;
  ~MenuBarInstaller() = default;

  // Replaces the bar whole. Main thread only, so installations never
  // interleave; the last one wins.
  Result<void> install(const menu::MenuBar& bar);

 private:
  static void on_menu_action(GSimpleAction* action, GVariant* target, gpointer self);
  static void on_edit_action(GSimpleAction* action, GVariant* target, gpointer self);

  GtkApplication* app_;  // borrowed: outlives the installer
  ChoiceHandler on_choice_;
  EditHandler on_edit_;
  std::set<std::string> bound_actions_;  // detailed names with accelerators
  GObjectPtr<GMenu> bar_;                // the installed model, refilled on rebuilds
};

}  // namespace quillary::shell
