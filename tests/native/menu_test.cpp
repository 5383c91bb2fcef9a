/*
 * Tests the menu module: the built-in tree, both label resolvers, accelerator translation, how
 * menu choices reach a host, and the rebuild_menu command. Trees are compared as text through
 * outline(), so any change to layout, ids, accelerators or English texts means updating
 * kEnglishMenu to match.
 */
#include "menu.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "commands/registry.hpp"
#include "test_host.hpp"

namespace quillary::menu {
namespace {

using nlohmann::json;

// One line per entry, indented by depth: a readable picture of the tree.
void outline(const std::vector<MenuEntry>& entries, int depth, std::ostringstream& out) {
  for (const auto& entry : entries) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
    switch (entry.kind) {
      case MenuEntry::Kind::Submenu:
        out << "[" << entry.text << "]\n";
        // Children print one level deeper right after their submenu line, so the text reads as the
        // tree in order.
        outline(entry.children, depth + 1, out);
        continue;
      case MenuEntry::Kind::Separator:
        out << "---\n";
        continue;
      case MenuEntry::Kind::Standard:
        // Standard entries show their standard action name in parentheses instead of an id, and no
        // accelerator.
        out << "(" << standard_action(entry.standard) << ") " << entry.text << "\n";
        continue;
      case MenuEntry::Kind::Item:
        out << entry.id << " " << entry.text;
        if (entry.accelerator) {
          out << " " << *entry.accelerator;
        }
        out << "\n";
        continue;
    }
  }
}

std::string outline(const MenuBar& bar) {
  std::ostringstream out;
  outline(bar.submenus, 0, out);
  return out.str();
}

// Compared with EXPECT_EQ, so whitespace is exact; like outline()'s output, the raw string ends
// with a newline.
constexpr const char* kEnglishMenu = R"([File]
  new_file New File <Primary>n
  open_file Open File... <Primary>o
  open_folder Open Folder...
  ---
  save Save <Primary>s
  save_as Save As… <Primary><Shift>s
  ---
  close_tab Close Tab <Primary>w
  ---
  quit_app Quit Quillary <Primary>q
[Edit]
  (undo) Undo
  (redo) Redo
  ---
  (cut) Cut
  (copy) Copy
  (paste) Paste
  ---
  find Find <Primary>f
  replace Replace <Primary>h
  ---
  select_all_occurrences Select All Occurrences <Primary><Shift>l
[View]
  [Theme]
    theme_dark Dark
    theme_light Light
    ---
    theme_load_custom Load Custom
[AI]
  ai_settings Reasoning Settings
  ai_manage_templates Manage Templates
[Settings]
  [Language]
    language_en English
    language_uk Українська
    language_es Español
    language_fr Français
    language_ja 日本語
    language_de Deutsch
  ---
  reset_settings Reset All Settings
[Window]
  show_window Show Window
)";

// The 36 keys the tree uses, with the built-in English texts.
std::map<std::string, std::string> english_labels() {
  std::map<std::string, std::string> labels;
  const BuiltinResolver builtin;
  // Every text comes from the built-in resolver, so a MapResolver over this map builds the same
  // tree as BuiltinResolver.
  for (const char* key : {"menu.file",
                          "menu.edit",
                          "menu.view",
                          "menu.theme",
                          "menu.ai",
                          "menu.settings",
                          "menu.language",
                          "menu.window",
                          "menu.item.newFile",
                          "menu.item.openFile",
                          "menu.item.openFolder",
                          "menu.item.save",
                          "menu.item.saveAs",
                          "menu.item.closeTab",
                          "menu.item.quit",
                          "menu.item.undo",
                          "menu.item.redo",
                          "menu.item.cut",
                          "menu.item.copy",
                          "menu.item.paste",
                          "menu.item.find",
                          "menu.item.replace",
                          "menu.item.selectAllOccurrences",
                          "menu.item.theme.dark",
                          "menu.item.theme.light",
                          "menu.item.theme.loadCustom",
                          "menu.item.lang.en",
                          "menu.item.lang.uk",
                          "menu.item.lang.es",
                          "menu.item.lang.fr",
                          "menu.item.lang.ja",
                          "menu.item.lang.de",
                          "menu.item.resetSettings",
                          "menu.item.window.show",
                          "menu.ai.reasoning",
                          "menu.ai.manageTemplates"}) {
    labels[key] = builtin.resolve(key);
  }
  return labels;
}

TEST(MenuTest, BuiltinTreeIsTheEnglishMenu) {
  auto bar = build_menu_with_resolver(BuiltinResolver());
  ASSERT_TRUE(bar.ok());
  EXPECT_EQ(outline(bar.value()), kEnglishMenu);
}

TEST(MenuTest, BuiltinResolverKnowsExactKeysOnly) {
  const BuiltinResolver builtin;
  // menu.item.ai has a built-in text but is not among the keys the tree reads, so setting it below
  // changes nothing.
  EXPECT_EQ(builtin.resolve("menu.item.ai"), "AI");
  EXPECT_EQ(builtin.resolve("menu.item.saveAs"), "Save As\u2026");
  // Lookup is exact and case-sensitive; an unknown key, or the empty key, comes back as itself.
  EXPECT_EQ(builtin.resolve("Menu.file"), "Menu.file");
  EXPECT_EQ(builtin.resolve("menu.nothing"), "menu.nothing");
  EXPECT_EQ(builtin.resolve(""), "");
}

TEST(MenuTest, MapResolverHasNoEnglishFallback) {
  const std::map<std::string, std::string> empty;
  // With an empty map every text is its own key: MapResolver never falls back to the English
  // texts.
  auto keys_only = build_menu_with_resolver(MapResolver(empty));
  ASSERT_TRUE(keys_only.ok());
  const auto& file = keys_only.value().submenus[0];
  EXPECT_EQ(file.text, "menu.file");
  EXPECT_EQ(file.children[0].text, "menu.item.newFile");
  EXPECT_EQ(keys_only.value().submenus[1].children[0].text, "menu.item.undo");
  // Ids and accelerators do not depend on the texts.
  EXPECT_EQ(file.children[0].id, "new_file");
  EXPECT_EQ(file.children[0].accelerator, "<Primary>n");

  auto labels = english_labels();
  // An empty string is used as given, not replaced by the key or by English.
  labels["menu.file"] = "";
  // A missing key falls back to the key itself.
  labels.erase("menu.item.save");
  labels["menu.item.ai"] = "Unused";
  labels["something.else"] = "Unused";
  auto bar = build_menu_with_resolver(MapResolver(labels));
  ASSERT_TRUE(bar.ok());
  std::string expected = kEnglishMenu;
  // 6 is the length of "[File]"; the empty title prints as "[]".
  expected.replace(expected.find("[File]"), 6, "[]");
  // The search text includes " Save ", so find lands on the save line and not on save_as; 10 is
  // its length.
  expected.replace(expected.find("save Save "), 10, "save menu.item.save ");
  EXPECT_EQ(outline(bar.value()), expected);
}

TEST(MenuTest, AcceleratorsTranslate) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: rejected
  };
  // Modifier+Key strings become <Modifier>key: CmdOrCtrl and CommandOrControl map to <Primary>,
  // Ctrl to <Control>, letters are lowercased, and Plus, + and , get key names.
  const Case cases[] = {
      {"CmdOrCtrl+N", "<Primary>n"},
      {"CmdOrCtrl+Shift+S", "<Primary><Shift>s"},
      {"CmdOrCtrl+H", "<Primary>h"},
      {"CmdOrCtrl+Shift+L", "<Primary><Shift>l"},
      {"CommandOrControl+Q", "<Primary>q"},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
      {"Shift+F12", "<Shift>F12"},
      {"CmdOrCtrl+Plus", "<Primary>plus"},
      {"CmdOrCtrl++", "<Primary>plus"},
      {"CmdOrCtrl+,", "<Primary>comma"},
      {"Super+PageDown", "<Super>Page_Down"},
      {"F5", "F5"},
      {"CmdOrCtrl+", nullptr},
      {"CmdOrCtrl+Shift", nullptr},
      {"Hyper+S", nullptr},
      {"S+CmdOrCtrl", nullptr},
      {"CmdOrCtrl+F25", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto translated = to_platform_accelerator(c.in);
    if (c.out == nullptr) {
      ASSERT_FALSE(translated.ok()) << c.in;
      // Rejected inputs: a missing key, a modifier alone, an unknown modifier, a key before a
      // modifier, F25 and the empty string; each error quotes the input exactly.
      EXPECT_EQ(translated.error().message(),
                std::string("Window shell error: invalid accelerator \"") + c.in + "\"");
    } else {
      ASSERT_TRUE(translated.ok()) << c.in;
      EXPECT_EQ(translated.value(), c.out) << c.in;
    }
  }
}

TEST(MenuTest, ChoicesShowTheWindowAndReachThePageExceptShowWindow) {
  test_support::RecordingHost host;
  // Each choice first asks the host to show the window, so three calls give shows == 3.
  handle_menu_event(host, "save");
  handle_menu_event(host, "quit_app");
  handle_menu_event(host, "show_window");
  EXPECT_EQ(host.shows, 3);
  // show_window only shows the window; save and quit_app go to the page as menu-event payloads.
  ASSERT_EQ(host.events.size(), 2U);
  EXPECT_EQ(host.events[0].name, "menu-event");
  EXPECT_EQ(host.events[0].payload, "save");
  EXPECT_EQ(host.events[1].payload, "quit_app");
  // quit_app from the menu does not exit by itself; the page receives it like any other choice.
  EXPECT_FALSE(host.exit_status.has_value());

  test_support::RecordingHost windowless;
  windowless.has_window = false;
  // When show_main_window reports no window, no event is emitted.
  handle_menu_event(windowless, "save");
  EXPECT_TRUE(windowless.events.empty());
}

TEST(MenuTest, RebuildMenuInstallsTheWholeBarFromThePagesLabels) {
  const auto dispatcher = commands::build_dispatcher();
  test_support::RecordingHost host;
  auto labels = english_labels();
  for (auto& [key, text] : labels) {
    // The prefix shows that the installed bar uses the labels passed in rather than the built-in
    // ones.
    text.insert(0, "de:");
  }
  // The command answers null and installs the bar through the host.
  auto answer = host.call(dispatcher, "rebuild_menu", {{"labels", labels}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, nullptr);
  ASSERT_EQ(host.installed.size(), 1U);
  const auto& file = host.installed[0].submenus[0];
  EXPECT_EQ(file.text, "de:File");
  // children[5] is save_as: new_file, open_file, open_folder, a separator and save come before it;
  // its accelerator does not depend on the label.
  EXPECT_EQ(file.children[5].text, "de:Save As\u2026");
  EXPECT_EQ(file.children[5].accelerator, "<Primary><Shift>s");

  // A non-string label is rejected with an error naming the member and the type found.
  answer = host.call(dispatcher, "rebuild_menu", {{"labels", {{"menu.file", 1}}}});
  EXPECT_EQ(answer.error,
            "Invalid argument 'labels' for command 'rebuild_menu': expected a string for member "
            "'menu.file', found number");
  answer = host.call(dispatcher, "rebuild_menu", json::object());
  EXPECT_FALSE(answer.ok);
  // Neither failed call installed another bar.
  EXPECT_EQ(host.installed.size(), 1U);
}

}  // namespace
}  // namespace quillary::menu
