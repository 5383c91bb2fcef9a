#pragma once

#include <gtk/gtk.h>

namespace quillary::shell {

// The one window, "main". Closing it only hides it: the page and its unsaved
// work live on until the application quits.
class MainWindow {
 public:
  MainWindow(GtkApplication* app, GtkWidget* content);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() = default;

  [[nodiscard]] GtkWindow* window() const { return window_; }
  [[nodiscard]] static const char* label() { return "main"; }

  // Shows the window and gives it the keyboard focus.
  void show_and_focus() const;
  // Shows the application's menu bar on the window, which grows by its
  // height: the initial size is the page's.
  void show_menu_bar() const;

 private:
  static gboolean on_close_request(GtkWindow* window, gpointer self);

  GtkWindow* window_;  // borrowed: the application owns its windows
};

}  // namespace quillary::shell
