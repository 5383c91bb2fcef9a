#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "bridge/dispatcher.hpp"
#include "shell/gobject_ptr.hpp"

namespace quillary::shell {

class BridgeEndpoint;
class MainWindow;
class MenuBarInstaller;
class PageView;

// The window shell: a unique GtkApplication with the window "main" and its
// page. Second launches are forwarded to the running instance over D-Bus.
class Application final : public bridge::Host {
 public:
  Application(AppState& state, const bridge::Dispatcher& dispatcher);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs until the application ends; returns the process's exit status.
  int run(int argc, char** argv);

  AppState& state() override { return state_; }
  void emit(const std::string& event, nlohmann::json payload) override;
  void run_task(std::function<void()> work) override;
  Result<void> request_exit(int status) override;
  bool show_main_window() override;
  Result<void> install_menu_bar(const menu::MenuBar& bar) override;

 private:
  static gint on_handle_local_options(GApplication* app, GVariantDict* options, gpointer self);
  static void on_startup(GApplication* app, gpointer self);
  static void on_activate(GApplication* app, gpointer self);
  static void on_open(GApplication* app, GFile** files, gint count, const gchar* hint,
                      gpointer self);
  static gboolean on_exit_signal(gpointer self);
  static void on_load_changed_trace(WebKitWebView* view, int event, gpointer self);

  void build_window();
  void on_edit_item(menu::StandardItem item);
  void give_focus_to_page();
  void quit(int status);
  // True once no task command runs any more, false when `limit` passed first.
  [[nodiscard]] bool wait_for_tasks(std::chrono::milliseconds limit) const;

  AppState& state_;
  const bridge::Dispatcher& dispatcher_;
  GObjectPtr<GtkApplication> app_;
  GThreadPool* pool_ = nullptr;  // owned; runs task commands
  std::atomic<int> tasks_running_{0};
  bool automation_ = false;
  int exit_status_ = 0;
  gint64 started_us_ = g_get_monotonic_time();
  std::unique_ptr<PageView> page_;
  std::unique_ptr<BridgeEndpoint> endpoint_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<MenuBarInstaller> menu_bar_;
};

}  // namespace quillary::shell
