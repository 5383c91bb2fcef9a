/*
 * Builds the application's menu bar as a tree of MenuEntry values and connects it to the page.
 * Labels come from a LabelResolver, which is either built-in texts or a key-to-text map sent by
 * the page. Accelerators are converted from the "CmdOrCtrl+Shift+Z" style into the platform's
 * "<Primary><Shift>z" form, and one bad accelerator fails the whole build. The page rebuilds the
 * menu through "rebuild_menu", and activated items return to it as "menu-event" events.
 */
#include "menu.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "bridge/args.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/host.hpp"

namespace quillary::menu {

namespace {

struct KnownLabel {
  std::string_view key;
  std::string_view text;
};

// Fallback texts for keys that have no item definition: submenu titles, the standard edit items,
// and the language names, each written in its own language.
constexpr std::array kBuiltinLabels{
    KnownLabel{"menu.file", "File"},
    KnownLabel{"menu.edit", "Edit"},
    KnownLabel{"menu.view", "View"},
    KnownLabel{"menu.settings", "Settings"},
    KnownLabel{"menu.language", "Language"},
    KnownLabel{"menu.theme", "Theme"},
    KnownLabel{"menu.window", "Window"},
    KnownLabel{"menu.ai", "AI"},
    KnownLabel{"menu.item.ai", "AI"},
    KnownLabel{"menu.ai.reasoning", "Reasoning Settings"},
    KnownLabel{"menu.ai.manageTemplates", "Manage Templates"},
    KnownLabel{"menu.item.undo", "Undo"},
    KnownLabel{"menu.item.redo", "Redo"},
    KnownLabel{"menu.item.cut", "Cut"},
    KnownLabel{"menu.item.copy", "Copy"},
    KnownLabel{"menu.item.paste", "Paste"},
    KnownLabel{"menu.item.resetSettings", "Reset All Settings"},
    KnownLabel{"menu.item.window.show", "Show Window"},
    KnownLabel{"menu.item.lang.en", "English"},
    KnownLabel{"menu.item.lang.uk", "Українська"},
    KnownLabel{"menu.item.lang.es", "Español"},
    KnownLabel{"menu.item.lang.fr", "Français"},
    KnownLabel{"menu.item.lang.ja", "日本語"},
    KnownLabel{"menu.item.lang.de", "Deutsch"},
};

// Lower-cases byte by byte so that names match in any case, e.g. "CmdOrCtrl" becomes "cmdorctrl".
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Named keys of the accelerator syntax and their platform names.
struct KeyName {
  std::string_view name;  // lower case
  std::string_view platform;
};

// Looked up after lower-casing, so "PageUp" and "pageup" both give "Page_Up"; several spellings,
// such as "enter"/"return" and "esc"/"escape", share one platform name.
constexpr std::array kKeyNames{
    KeyName{"plus", "plus"},     KeyName{"minus", "minus"},    KeyName{"space", "space"},
    KeyName{"tab", "Tab"},       KeyName{"enter", "Return"},   KeyName{"return", "Return"},
    KeyName{"escape", "Escape"}, KeyName{"esc", "Escape"},     KeyName{"backspace", "BackSpace"},
    KeyName{"delete", "Delete"}, KeyName{"insert", "Insert"},  KeyName{"home", "Home"},
    KeyName{"end", "End"},       KeyName{"pageup", "Page_Up"}, KeyName{"pagedown", "Page_Down"},
    KeyName{"up", "Up"},         KeyName{"down", "Down"},      KeyName{"left", "Left"},
    KeyName{"right", "Right"},   KeyName{",", "comma"},        KeyName{".", "period"},
    KeyName{"/", "slash"},       KeyName{";", "semicolon"},    KeyName{"=", "equal"},
    KeyName{"-", "minus"},       KeyName{"[", "bracketleft"},  KeyName{"]", "bracketright"},
    KeyName{"`", "grave"},
};

// Maps a modifier name in any case to its bracketed platform form, with "CmdOrCtrl" becoming
// "<Primary>". Any other name gives nothing, which lets the caller try the part as a key.
std::optional<std::string> platform_modifier(std::string_view name) {
  const std::string key = lower(name);
  if (key == "cmdorctrl" || key == "commandorcontrol") {
    return "<Primary>";
  }
  if (key == "ctrl" || key == "control") {
    return "<Control>";
  }
  if (key == "shift") {
    return "<Shift>";
  }
  if (key == "alt" || key == "option") {
    return "<Alt>";
  }
  if (key == "super" || key == "cmd" || key == "command" || key == "meta") {
    return "<Super>";
  }
  return std::nullopt;
}

// A single letter or digit stands for itself in lower case, so "Z" gives "z". Named keys come from
// kKeyNames. An "f" followed by one or two digits is a function key only for 1..24, so "F12" is
// kept while "F0" and "F25" give nothing.
std::optional<std::string> platform_key(std::string_view name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])) != 0) {
    return lower(name);
  }
  const std::string key = lower(name);
  for (const auto& known : kKeyNames) {
    if (key == known.name) {
      return std::string(known.platform);
    }
  }
  // Function keys F1 to F24.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
      std::all_of(key.begin() + 1, key.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24) {
      return "F" + std::to_string(number);
    }
  }
  return std::nullopt;
}

// Small builders for the four entry kinds; each sets only the fields its kind uses and leaves the
// rest at their defaults.
MenuEntry item(std::string id, std::string text, std::optional<std::string> accelerator = {}) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Item;
  entry.id = std::move(id);
  entry.text = std::move(text);
  entry.accelerator = std::move(accelerator);
  return entry;
}

MenuEntry standard(StandardItem which, std::string text) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Standard;
  entry.standard = which;
  entry.text = std::move(text);
  return entry;
}

MenuEntry separator() {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Separator;
  return entry;
}

MenuEntry submenu(std::string title, std::vector<MenuEntry> children) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Submenu;
  entry.text = std::move(title);
  entry.children = std::move(children);
  return entry;
}

// Creates one entry per definition, in order, so result indexes match `defs` indexes; the first
// failing accelerator aborts the loop and its error is returned.
template <std::size_t N>
Result<std::vector<MenuEntry>> create_items(const std::array<MenuItemDef, N>& defs,
                                            const LabelResolver& resolver) {
  std::vector<MenuEntry> items;
  items.reserve(N);
  for (const auto& def : defs) {
    auto created = create_menu_item(def, resolver);
    if (!created) {
      return created.error();
    }
    items.push_back(std::move(created).value());
  }
  return items;
}

// The default label of the first definition with this label key; BuiltinResolver uses it when
// kBuiltinLabels has no entry for the key.
template <std::size_t N>
std::optional<std::string_view> default_label(const std::array<MenuItemDef, N>& defs,
                                              std::string_view key) {
  for (const auto& def : defs) {
    if (def.label_key == key) {
      return def.default_label;
    }
  }
  return std::nullopt;
}

}  // namespace

// Looks in kBuiltinLabels first, then in the file, edit and theme definitions in that order. When
// nothing matches it returns the key itself, so an unknown label shows as its key, not as empty
// text.
std::string BuiltinResolver::resolve(std::string_view key) const {
  for (const auto& label : kBuiltinLabels) {
    if (label.key == key) {
      return std::string(label.text);
    }
  }
  for (auto text : {default_label(FILE_MENU_ITEMS, key), default_label(EDIT_MENU_ITEMS, key),
                    default_label(THEME_MENU_ITEMS, key)}) {
    if (text) {
      return std::string(*text);
    }
  }
  return std::string(key);
}

// A key missing from the map also comes back as itself, so a partial translation still yields a
// complete menu.
std::string MapResolver::resolve(std::string_view key) const {
  auto found = labels_.find(std::string(key));
  return found != labels_.end() ? found->second : std::string(key);
}

// Splits on "+" and reads every part except the last as a modifier; the last part must be a key.
// For "CmdOrCtrl+Shift+Z", "CmdOrCtrl" adds "<Primary>" and "Shift" adds "<Shift>", then "Z" is
// last and becomes "z", giving "<Primary><Shift>z". For "Ctrl++", the remaining lone "+" is the
// plus key, giving "<Control>plus". A modifier alone, such as "Shift", is tried as a key and
// fails, and an empty string leaves no key and fails too.
Result<std::string> to_platform_accelerator(std::string_view accelerator) {
  std::string modifiers;
  std::optional<std::string> key;
  std::string_view rest = accelerator;
  while (!rest.empty()) {
    // "+" alone as the last part is the plus key, not a separator.
    auto plus = rest.size() > 1 ? rest.find('+') : std::string_view::npos;
    std::string_view part = rest.substr(0, plus);
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    // A part after the key means the key was not last; clearing it makes the check below fail, so
    // "Ctrl+A+B" is rejected.
    if (key) {
      key.reset();  // a key must be the last part
      break;
    }
    if (auto modifier = platform_modifier(part); modifier && !rest.empty()) {
      modifiers += *modifier;
    } else {
      key = platform_key(part == "+" ? "plus" : part);
      if (!key) {
        break;
      }
    }
  }
  if (!key || !rest.empty()) {
    return AppError::shell("invalid accelerator \"" + std::string(accelerator) + "\"");
  }
  return modifiers + *key;
}

// Fixed accelerators for the standard edit items, which have no definitions of their own; an enum
// value outside the cases gets an empty view, and standard_action below uses the same fallback.
std::string_view standard_accelerator(StandardItem item) {
  switch (item) {
    case StandardItem::Undo:
      return "<Primary>z";
    case StandardItem::Redo:
      return "<Primary><Shift>z";
    case StandardItem::Cut:
      return "<Primary>x";
    case StandardItem::Copy:
      return "<Primary>c";
    case StandardItem::Paste:
      return "<Primary>v";
  }
  return {};
}

std::string_view standard_action(StandardItem item) {
  switch (item) {
    case StandardItem::Undo:
      return "undo";
    case StandardItem::Redo:
      return "redo";
    case StandardItem::Cut:
      return "cut";
    case StandardItem::Copy:
      return "copy";
    case StandardItem::Paste:
      return "paste";
  }
  return {};
}

// Translates the accelerator before resolving the label, so an invalid accelerator fails before
// the resolver is consulted; a definition without an accelerator yields an item without one.
Result<MenuEntry> create_menu_item(const MenuItemDef& def, const LabelResolver& resolver) {
  std::optional<std::string> accelerator;
  if (def.accelerator) {
    auto translated = to_platform_accelerator(*def.accelerator);
    if (!translated) {
      return translated.error();
    }
    accelerator = std::move(translated).value();
  }
  return item(std::string(def.id), resolver.resolve(def.label_key), std::move(accelerator));
}

// Assembles six submenus in the fixed order File, Edit, View, AI, Settings, Window. Items are
// picked by position, with separators placed between them here, so FILE_MENU_ITEMS needs at least
// seven entries and EDIT_MENU_ITEMS and THEME_MENU_ITEMS at least three each.
template <class Resolver>
requires std::derived_from<Resolver, LabelResolver> Result<MenuBar> build_menu_with_resolver(
    const Resolver& resolver) {
  auto file_items = create_items(FILE_MENU_ITEMS, resolver);
  if (!file_items) {
    return file_items.error();
  }
  auto& f = file_items.value();
  MenuEntry file =
      submenu(resolver.resolve("menu.file"),
              {std::move(f[0]), std::move(f[1]), std::move(f[2]), separator(), std::move(f[3]),
               std::move(f[4]), separator(), std::move(f[5]), separator(), std::move(f[6])});

  // The standard edit entries have no definition and no accelerator translation; only their labels
  // are resolved.
  MenuEntry undo = standard(StandardItem::Undo, resolver.resolve("menu.item.undo"));
  MenuEntry redo = standard(StandardItem::Redo, resolver.resolve("menu.item.redo"));
  MenuEntry cut = standard(StandardItem::Cut, resolver.resolve("menu.item.cut"));
  MenuEntry copy = standard(StandardItem::Copy, resolver.resolve("menu.item.copy"));
  MenuEntry paste = standard(StandardItem::Paste, resolver.resolve("menu.item.paste"));
  auto edit_items = create_items(EDIT_MENU_ITEMS, resolver);
  if (!edit_items) {
    return edit_items.error();
  }
  auto& e = edit_items.value();
  MenuEntry edit = submenu(resolver.resolve("menu.edit"),
                           {std::move(undo), std::move(redo), separator(), std::move(cut),
                            std::move(copy), std::move(paste), separator(), std::move(e[0]),
                            std::move(e[1]), separator(), std::move(e[2])});

  auto theme_items = create_items(THEME_MENU_ITEMS, resolver);
  if (!theme_items) {
    return theme_items.error();
  }
  auto& t = theme_items.value();
  MenuEntry theme = submenu(resolver.resolve("menu.theme"),
                            {std::move(t[0]), std::move(t[1]), separator(), std::move(t[2])});
  MenuEntry view = submenu(resolver.resolve("menu.view"), {std::move(theme)});

  std::vector<MenuEntry> languages;
  languages.reserve(LANGUAGE_MENU_ITEMS.size());
  for (const auto& def : LANGUAGE_MENU_ITEMS) {
    languages.push_back(item(std::string(def.id), resolver.resolve(def.label_key)));
  }
  MenuEntry language = submenu(resolver.resolve("menu.language"), std::move(languages));
  MenuEntry reset = item("reset_settings", resolver.resolve("menu.item.resetSettings"));
  MenuEntry settings = submenu(resolver.resolve("menu.settings"),
                               {std::move(language), separator(), std::move(reset)});

  // "show_window" is the one id that handle_menu_event handles itself instead of forwarding it to
  // the page.
  MenuEntry show = item("show_window", resolver.resolve("menu.item.window.show"));
  MenuEntry window = submenu(resolver.resolve("menu.window"), {std::move(show)});

  MenuEntry reasoning = item("ai_settings", resolver.resolve("menu.ai.reasoning"));
  MenuEntry templates = item("ai_manage_templates", resolver.resolve("menu.ai.manageTemplates"));
  MenuEntry ai = submenu(resolver.resolve("menu.ai"), {std::move(reasoning), std::move(templates)});

  MenuBar bar;
  bar.submenus.push_back(std::move(file));
  bar.submenus.push_back(std::move(edit));
  bar.submenus.push_back(std::move(view));
  bar.submenus.push_back(std::move(ai));
  bar.submenus.push_back(std::move(settings));
  bar.submenus.push_back(std::move(window));
  return bar;
}

// The template body lives in this file, so these explicit instantiations are what let other files
// build menus with either resolver.
template Result<MenuBar> build_menu_with_resolver(const BuiltinResolver&);
template Result<MenuBar> build_menu_with_resolver(const MapResolver&);

// Every menu activation first brings the main window forward, and the event is dropped if that
// reports failure. "show_window" needs nothing more; any other id is forwarded to the page as a
// "menu-event" carrying the id.
void handle_menu_event(bridge::Host& host, const std::string& id) {
  if (!host.show_main_window()) {
    return;
  }
  if (id != "show_window") {
    host.emit("menu-event", id);
  }
}

void register_menu_commands(bridge::Dispatcher& dispatcher) {
  using bridge::Answer;
  // Runs inline with a "labels" key-to-text map. A malformed argument fails with the reader's
  // rejection, and a build error fails with its message(), such as "Window shell error: invalid
  // accelerator ..."; the bar is installed only after a successful build, and the install result
  // becomes the answer.
  dispatcher.add("rebuild_menu", bridge::RunMode::Inline,
                 [](const nlohmann::json& args, bridge::Host& host) {
                   bridge::ArgReader in(args, "rebuild_menu");
                   auto labels = in.string_map("labels");
                   if (!in) {
                     return Answer::failure(in.rejection());
                   }
                   auto bar = build_menu_with_resolver(MapResolver(*labels));
                   if (!bar) {
                     return Answer::failure(bar.error().message());
                   }
                   return Answer::from(host.install_menu_bar(bar.value()));
                 });
}

}  // namespace quillary::menu
