#include "shell/application.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <glib-unix.h>

#include "app_paths.hpp"
#include "file_url.hpp"
#include "shell/bridge_endpoint.hpp"
#include "shell/main_loop.hpp"
#include "shell/main_window.hpp"
#include "shell/menu_bar.hpp"
#include "shell/page_view.hpp"
#include "shell/schemes.hpp"

namespace quillary::shell {

namespace {

// Automation is for the end-to-end tests only: the option exists only when
// the test environment asks for it, so a normal launch can never allow it.
bool automation_permitted() { return g_strcmp0(g_getenv("QUILLARY_ALLOW_AUTOMATION"), "1") == 0; }

std::string cache_dir() { return std::string(g_get_user_cache_dir()) + "/" + kApplicationId; }

}  // namespace

Application::Application(AppState& state, const bridge::Dispatcher& dispatcher)
    : state_(state), dispatcher_(dispatcher) {
  pool_ = g_thread_pool_new(
      +[](gpointer data, gpointer) {
        std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
        (*work)();
      },
      nullptr, -1, FALSE, nullptr);
}

Application::~Application() {
  // Task commands still running hold references to this host; let them end.
  g_thread_pool_free(pool_, FALSE, TRUE);
}

int Application::run(int argc, char** argv) {
  app_ = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN));
  if (automation_permitted()) {
    g_application_add_main_option(G_APPLICATION(app_.get()), "automation", 0, G_OPTION_FLAG_NONE,
                                  G_OPTION_ARG_NONE, "Allow WebDriver automation (tests only)",
                                  nullptr);
  }
  g_signal_connect(app_.get(), "handle-local-options", G_CALLBACK(on_handle_local_options), this);
  g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app_.get(), "open", G_CALLBACK(on_open), this);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, on_exit_signal, this);
  }
  int status = g_application_run(G_APPLICATION(app_.get()), argc, argv);
  status = status != 0 ? status : exit_status_;
  // Task commands hold references to this host. One that does not end soon
  // after its process was killed (a pipe kept open by something the CLI left
  // behind) must not keep the application alive: it ends now.
  if (!wait_for_tasks(std::chrono::seconds(2))) {
    (void)std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

gint Application::on_handle_local_options(GApplication* /*app*/, GVariantDict* options,
                                          gpointer self) {
  static_cast<Application*>(self)->automation_ = g_variant_dict_contains(options, "automation");
  return -1;  // carry on with the normal start
}

void Application::on_startup(GApplication* /*app*/, gpointer self) {
  static_cast<Application*>(self)->build_window();
}

void Application::build_window() {
  auto data = data_dir();
  if (!data.ok()) {
    g_printerr("Quillary could not start: %s\n", data.error().message().c_str());
    quit(1);
    return;
  }
  register_page_resource();
  page_ = std::make_unique<PageView>(
      PageViewOptions{data.value() + "/webkit", cache_dir(), automation_});
  endpoint_ =
      std::make_unique<BridgeEndpoint>(page_->view(), page_->content_manager(), dispatcher_, *this);
  window_ = std::make_unique<MainWindow>(app_.get(), GTK_WIDGET(page_->view()));
  endpoint_->set_dialog_parent(window_->window());
  if (automation_) {
    // WebDriver ends its session by closing the view: end the run with it.
    g_signal_connect_swapped(page_->view(), "close",
                             G_CALLBACK(+[](Application* self) { self->quit(0); }), this);
  }

  // The setup step: the menu bar in English until the page sends its texts.
  menu_bar_ = std::make_unique<MenuBarInstaller>(
      app_.get(),
      [this](const std::string& id) {
        menu::handle_menu_event(*this, id);
        give_focus_to_page();
      },
      [this](menu::StandardItem item) { on_edit_item(item); });
  auto bar = menu::build_menu_with_resolver(menu::BuiltinResolver());
  auto installed = bar ? install_menu_bar(bar.value()) : Result<void>(bar.error());
  if (!installed) {
    g_printerr("Quillary could not start: %s\n", installed.error().message().c_str());
    quit(1);
    return;
  }
  window_->show_menu_bar();

  if (g_getenv("QUILLARY_STARTUP_TRACE") != nullptr) {
    g_signal_connect(page_->view(), "load-changed", G_CALLBACK(on_load_changed_trace), this);
  }
  page_->load_page();
}

void Application::on_load_changed_trace(WebKitWebView* /*view*/, int event, gpointer self) {
  // For the start-up benchmark: when the page has loaded, relative to launch.
  if (event == WEBKIT_LOAD_FINISHED) {
    const gint64 elapsed_us = g_get_monotonic_time() - static_cast<Application*>(self)->started_us_;
    g_printerr("quillary: page loaded %.1f ms after launch\n",
               static_cast<double>(elapsed_us) / 1000.0);
  }
}

void Application::on_activate(GApplication* /*app*/, gpointer self) {
  auto* app = static_cast<Application*>(self);
  if (app->window_) {
    app->window_->show_and_focus();
  }
}

void Application::on_open(GApplication* /*app*/, GFile** files, gint count, const gchar* /*hint*/,
                          gpointer self) {
  auto* app = static_cast<Application*>(self);
  if (!app->window_) {
    return;
  }
  nlohmann::json paths = nlohmann::json::array();
  for (gint i = 0; i < count; ++i) {
    g_autofree char* uri = g_file_get_uri(files[i]);
    if (auto path = path_from_file_url(uri != nullptr ? uri : "")) {
      paths.push_back(*path);
    }
  }
  app->emit("open-paths", {{"paths", std::move(paths)}});
  app->window_->show_and_focus();
}

gboolean Application::on_exit_signal(gpointer self) {
  static_cast<Application*>(self)->quit(0);
  return G_SOURCE_CONTINUE;
}

bool Application::show_main_window() {
  if (!window_) {
    return false;
  }
  window_->show_and_focus();
  return true;
}

Result<void> Application::install_menu_bar(const menu::MenuBar& bar) {
  if (!menu_bar_) {
    return AppError::shell("the application has no menu facility yet");
  }
  return menu_bar_->install(bar);
}

void Application::give_focus_to_page() {
  // A menu chosen with the mouse leaves the keyboard focus on the closed
  // menu; typing must reach the page again.
  post_to_main([this] {
    if (page_) {
      gtk_widget_grab_focus(GTK_WIDGET(page_->view()));
    }
  });
}

void Application::on_edit_item(menu::StandardItem item) {
  const char* command = nullptr;
  switch (item) {
    case menu::StandardItem::Undo:
      command = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case menu::StandardItem::Redo:
      command = WEBKIT_EDITING_COMMAND_REDO;
      break;
    case menu::StandardItem::Cut:
      command = WEBKIT_EDITING_COMMAND_CUT;
      break;
    case menu::StandardItem::Copy:
      command = WEBKIT_EDITING_COMMAND_COPY;
      break;
    case menu::StandardItem::Paste:
      command = WEBKIT_EDITING_COMMAND_PASTE;
      break;
  }
  if (page_ != nullptr && command != nullptr) {
    page_->run_editing_command(command);
  }
  give_focus_to_page();
}

void Application::emit(const std::string& event, nlohmann::json payload) {
  if (endpoint_) {
    endpoint_->emit(event, std::move(payload));
  }
}

void Application::run_task(std::function<void()> work) {
  ++tasks_running_;
  auto counted = [this, work = std::move(work)] {
    work();
    --tasks_running_;
  };
  g_thread_pool_push(pool_, new std::function<void()>(std::move(counted)), nullptr);  // NOLINT
}

bool Application::wait_for_tasks(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (tasks_running_.load() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    g_usleep(10000);
  }
  return true;
}

Result<void> Application::request_exit(int status) {
  // Quit from the loop so that the call's answer is sent first.
  post_to_main([this, status] { quit(status); });
  return {};
}

void Application::quit(int status) {
  exit_status_ = status;
  // Runs still going would outlive the window; they end with it.
  state_.processes().kill_all();
  g_application_quit(G_APPLICATION(app_.get()));
}

}  // namespace quillary::shell
