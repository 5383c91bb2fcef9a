/*
 * Turns a menu::MenuBar into the application's GMenu bar and routes choices back through two
 * string-parametered actions. "app.menu" carries a program item's id, and "app.edit" carries a
 * standard editing item's action name. install first collects and validates every accelerator. It
 * then builds a fresh model, rebinds the accelerators, and copies the new top-level items into the
 * one long-lived model given to GTK. Activations reach on_choice_ or on_edit_ through the
 * installer passed as `self`, so the installer must stay alive while the actions can fire.
 */
#include "shell/menu_bar.hpp"

#include <utility>

#include "shell/gobject_ptr.hpp"

namespace quillary::shell {

namespace {

constexpr const char* kMenuAction = "menu";
constexpr const char* kEditAction = "edit";

// Builds the detailed action name that accelerators bind to, e.g. action "menu" and target
// "save_as" give "app.menu::save_as".
std::string detailed(const char* action, std::string_view target) {
  return std::string("app.") + action + "::" + std::string(target);
}

void append_entry(GMenu* section, const menu::MenuEntry& entry);

// Separators become section boundaries, which GTK draws as separators.
GMenu* build_submenu(const std::vector<menu::MenuEntry>& children) {
  // Every separator closes the current section and starts a new one, and the last section is
  // always appended. For [A, separator, B] that gives two sections, [A] and [B]; a leading
  // separator leaves an empty first section. The returned submenu's reference belongs to the
  // caller.
  GMenu* submenu = g_menu_new();
  auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
  for (const auto& child : children) {
    if (child.kind == menu::MenuEntry::Kind::Separator) {
      g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section.get()));
      section = GObjectPtr<GMenu>::adopt(g_menu_new());
      continue;
    }
    append_entry(section.get(), child);
  }
  g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section.get()));
  return submenu;
}

void append_entry(GMenu* section, const menu::MenuEntry& entry) {
  using Kind = menu::MenuEntry::Kind;
  switch (entry.kind) {
    case Kind::Submenu: {
      // Nested submenus recurse through build_submenu; the section takes its own reference to the
      // model, so ours is dropped at return.
      auto submenu = GObjectPtr<GMenu>::adopt(build_submenu(entry.children));
      g_menu_append_submenu(section, entry.text.c_str(), G_MENU_MODEL(submenu.get()));
      return;
    }
    case Kind::Item:
    case Kind::Standard: {
      const bool standard = entry.kind == Kind::Standard;
      auto item = GObjectPtr<GMenuItem>::adopt(g_menu_item_new(entry.text.c_str(), nullptr));
      // Standard items carry their standard action name as the target and program items carry
      // their id; the action is chosen to match.
      const std::string target =
          standard ? std::string(menu::standard_action(entry.standard)) : entry.id;
      g_menu_item_set_action_and_target_value(item.get(), standard ? "app.edit" : "app.menu",
                                              g_variant_new_string(target.c_str()));
      // Shown beside the text; only the program's items bind theirs, so the
      // usual editing keys keep going to the page.
      std::string accel = standard ? std::string(menu::standard_accelerator(entry.standard))
                                   : entry.accelerator.value_or("");
      // The "accel" attribute only labels the item. Binding happens in install, and only for
      // Kind::Item.
      if (!accel.empty()) {
        g_menu_item_set_attribute(item.get(), "accel", "s", accel.c_str());
      }
      g_menu_append_item(section, item.get());
      return;
    }
    // Separators are handled by build_submenu; any that reach here add nothing.
    case Kind::Separator:
      return;
  }
}

void collect_accelerators(const std::vector<menu::MenuEntry>& entries,
                          std::vector<std::pair<std::string, std::string>>& out) {
  for (const auto& entry : entries) {
    // Only program items with an accelerator are bound; standard items keep theirs as labels. The
    // walk recurses into children of every entry.
    if (entry.kind == menu::MenuEntry::Kind::Item && entry.accelerator) {
      out.emplace_back(detailed(kMenuAction, entry.id), *entry.accelerator);
    }
    collect_accelerators(entry.children, out);
  }
}

}  // namespace

MenuBarInstaller::MenuBarInstaller(GtkApplication* app, ChoiceHandler on_choice,
                                   EditHandler on_edit)
    : app_(app), on_choice_(std::move(on_choice)), on_edit_(std::move(on_edit)) {
  // Both actions take a string target, and the action map keeps its own reference to each, so
  // `action` may drop ours.
  for (const auto& [name, handler] : {std::pair{kMenuAction, G_CALLBACK(on_menu_action)},
                                      std::pair{kEditAction, G_CALLBACK(on_edit_action)}}) {
    auto action =
        GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name, G_VARIANT_TYPE_STRING));
    g_signal_connect(action.get(), "activate", handler, this);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action.get()));
  }
}

Result<void> MenuBarInstaller::install(const menu::MenuBar& bar) {
  std::vector<std::pair<std::string, std::string>> accelerators;
  for (const auto& submenu : bar.submenus) {
    collect_accelerators(submenu.children, accelerators);
  }
  // Every accelerator is parsed before anything changes, so a bad one returns an error and leaves
  // the installed bar and its bindings as they were.
  for (const auto& [action, accel] : accelerators) {
    guint key = 0;
    GdkModifierType mods{};
    if (!gtk_accelerator_parse(accel.c_str(), &key, &mods)) {
      return AppError::shell("the accelerator \"" + accel + "\" is not valid");
    }
  }

  auto model = GObjectPtr<GMenu>::adopt(g_menu_new());
  for (const auto& submenu : bar.submenus) {
    append_entry(model.get(), submenu);
  }
  // The window's bar draws the application's first model and does not follow
  // a replaced one, so one model stays installed and its items are replaced.
  if (!bar_) {
    bar_ = GObjectPtr<GMenu>::adopt(g_menu_new());
    gtk_application_set_menubar(app_, G_MENU_MODEL(bar_.get()));
  }

  // Accelerators of the previous bar go, those of the new one come.
  for (const auto& action : bound_actions_) {
    const char* none[] = {nullptr};
    gtk_application_set_accels_for_action(app_, action.c_str(), none);
  }
  bound_actions_.clear();
  for (const auto& [action, accel] : accelerators) {
    const char* accels[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(app_, action.c_str(), accels);
    bound_actions_.insert(action);
  }
  // Swapped in one go: the old submenus are released with their items.
  g_menu_remove_all(bar_.get());
  const int count = g_menu_model_get_n_items(G_MENU_MODEL(model.get()));
  for (int i = 0; i < count; ++i) {
    // Each item is copied from the built model with its attributes and links, so top-level
    // submenus carry over into bar_.
    auto item =
        GObjectPtr<GMenuItem>::adopt(g_menu_item_new_from_model(G_MENU_MODEL(model.get()), i));
    g_menu_append_item(bar_.get(), item.get());
  }
  return {};
}

void MenuBarInstaller::on_menu_action(GSimpleAction* /*action*/, GVariant* target, gpointer self) {
  // The target is the item id that append_entry stored as the string value.
  static_cast<MenuBarInstaller*>(self)->on_choice_(g_variant_get_string(target, nullptr));
}

void MenuBarInstaller::on_edit_action(GSimpleAction* /*action*/, GVariant* target, gpointer self) {
  const std::string_view name = g_variant_get_string(target, nullptr);
  // The target is matched against the five standard items' action names. A name that matches none
  // is ignored, and a match calls on_edit_ once.
  for (auto item : {menu::StandardItem::Undo, menu::StandardItem::Redo, menu::StandardItem::Cut,
                    menu::StandardItem::Copy, menu::StandardItem::Paste}) {
    if (menu::standard_action(item) == name) {
      static_cast<MenuBarInstaller*>(self)->on_edit_(item);
    }
  }
}

}  // namespace quillary::shell
