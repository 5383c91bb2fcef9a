#pragma once

#include <array>
#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace quillary::bridge {
class Dispatcher;
class Host;
}  // namespace quillary::bridge

namespace quillary::menu {

// One item of the program's own, reported by `id` when chosen.
struct MenuItemDef {
  std::string_view id;
  std::string_view label_key;
  std::string_view default_label;
  std::optional<std::string_view> accelerator;  // "CmdOrCtrl+Shift+S" syntax
};

inline constexpr std::array FILE_MENU_ITEMS{
    MenuItemDef{"new_file", "menu.item.newFile", "New File", "CmdOrCtrl+N"},
    MenuItemDef{"open_file", "menu.item.openFile", "Open File...", "CmdOrCtrl+O"},
    MenuItemDef{"open_folder", "menu.item.openFolder", "Open Folder...", std::nullopt},
    MenuItemDef{"save", "menu.item.save", "Save", "CmdOrCtrl+S"},
    MenuItemDef{"save_as", "menu.item.saveAs", "Save As\u2026", "CmdOrCtrl+Shift+S"},
    MenuItemDef{"close_tab", "menu.item.closeTab", "Close Tab", "CmdOrCtrl+W"},
    MenuItemDef{"quit_app", "menu.item.quit", "Quit Quillary", "CmdOrCtrl+Q"},
};

inline constexpr std::array EDIT_MENU_ITEMS{
    MenuItemDef{"find", "menu.item.find", "Find", "CmdOrCtrl+F"},
    MenuItemDef{"replace", "menu.item.replace", "Replace", "CmdOrCtrl+H"},
    MenuItemDef{"select_all_occurrences", "menu.item.selectAllOccurrences",
                "Select All Occurrences", "CmdOrCtrl+Shift+L"},
};

inline constexpr std::array THEME_MENU_ITEMS{
    MenuItemDef{"theme_dark", "menu.item.theme.dark", "Dark", std::nullopt},
    MenuItemDef{"theme_light", "menu.item.theme.light", "Light", std::nullopt},
    MenuItemDef{"theme_load_custom", "menu.item.theme.loadCustom", "Load Custom", std::nullopt},
};

struct LanguageItemDef {
  std::string_view id;
  std::string_view label_key;
};

inline constexpr std::array LANGUAGE_MENU_ITEMS{
    LanguageItemDef{"language_en", "menu.item.lang.en"},
    LanguageItemDef{"language_uk", "menu.item.lang.uk"},
    LanguageItemDef{"language_es", "menu.item.lang.es"},
    LanguageItemDef{"language_fr", "menu.item.lang.fr"},
    LanguageItemDef{"language_ja", "menu.item.lang.ja"},
    LanguageItemDef{"language_de", "menu.item.lang.de"},
};

// Turns a label key into the text to show. Never fails: an unknown key shows
// as itself.
class LabelResolver {
 public:
  LabelResolver() = default;
  LabelResolver(const LabelResolver&) = default;
  LabelResolver& operator=(const LabelResolver&) = default;
  LabelResolver(LabelResolver&&) = default;
  LabelResolver& operator=(LabelResolver&&) = default;
  virtual ~LabelResolver() = default;
  [[nodiscard]] virtual std::string resolve(std::string_view key) const = 0;
};

// The English texts the menu starts with.
class BuiltinResolver final : public LabelResolver {
 public:
  [[nodiscard]] std::string resolve(std::string_view key) const override;
};

// The page's texts. No English fallback: a key the map lacks shows as itself.
class MapResolver final : public LabelResolver {
 public:
  explicit MapResolver(const std::map<std::string, std::string>& labels) : labels_(labels) {}
  [[nodiscard]] std::string resolve(std::string_view key) const override;

 private:
  const std::map<std::string, std::string>& labels_;
};

// The platform's own editing items, which act on whatever has the focus.
enum class StandardItem { Undo, Redo, Cut, Copy, Paste };

// The built menu, ready for the window shell to install. Accelerators are in
// the platform's syntax ("<Primary><Shift>s").
struct MenuEntry {
  enum class Kind { Item, Standard, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string id;  // items of the program's own
  std::string text;
  std::optional<std::string> accelerator;
  StandardItem standard = StandardItem::Undo;
  std::vector<MenuEntry> children;  // submenus
  bool enabled = true;
};

struct MenuBar {
  std::vector<MenuEntry> submenus;
};

// "CmdOrCtrl+Shift+S" to "<Primary><Shift>s". An accelerator that cannot be
// translated is a `Shell` error.
Result<std::string> to_platform_accelerator(std::string_view accelerator);

// The platform accelerator that a standard editing item shows.
std::string_view standard_accelerator(StandardItem item);
std::string_view standard_action(StandardItem item);

Result<MenuEntry> create_menu_item(const MenuItemDef& def, const LabelResolver& resolver);

// Builds the whole bar without installing it. The first failure is returned
// and nothing of what was built survives.
template <class Resolver>
requires std::derived_from<Resolver, LabelResolver> Result<MenuBar> build_menu_with_resolver(
    const Resolver& resolver);

extern template Result<MenuBar> build_menu_with_resolver(const BuiltinResolver&);
extern template Result<MenuBar> build_menu_with_resolver(const MapResolver&);

// A menu choice: show and focus the window "main", then report every item but
// "show_window" to the page as "menu-event".
void handle_menu_event(bridge::Host& host, const std::string& id);

// rebuild_menu: relabels the bar with the page's texts.
void register_menu_commands(bridge::Dispatcher& dispatcher);

}  // namespace quillary::menu
