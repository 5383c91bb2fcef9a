#include "shell/main_window.hpp"

#include <chrono>
#include <thread>

#include "shell/gobject_ptr.hpp"
#include "shell/main_loop.hpp"

namespace quillary::shell {
namespace {

constexpr int kPageWidth = 1200;
constexpr int kPageHeight = 800;

}  // namespace

MainWindow::MainWindow(GtkApplication* app, GtkWidget* content)
    : window_(GTK_WINDOW(gtk_application_window_new(app))) {
  gtk_widget_set_name(GTK_WIDGET(window_), label());
  gtk_window_set_title(window_, "Quillary - Text editor");
  gtk_window_set_default_size(window_, kPageWidth, kPageHeight);
  gtk_widget_set_size_request(content, 800, 600);
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_child(window_, content);
  g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
}

void MainWindow::show_and_focus() const {
  gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
  gtk_window_present(window_);
}

void MainWindow::show_menu_bar() const {
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), TRUE);
  // The window makes its bar only when it is realized; one made from the same
  // model is as high.
  int bar_height = 0;
  if (GMenuModel* model = gtk_application_get_menubar(gtk_window_get_application(window_))) {
    auto bar =
        GObjectPtr<GtkWidget>::adopt(g_object_ref_sink(gtk_popover_menu_bar_new_from_model(model)));
    gtk_widget_measure(bar.get(), GTK_ORIENTATION_VERTICAL, kPageWidth, nullptr, &bar_height,
                       nullptr, nullptr);
  }
  gtk_window_set_default_size(window_, kPageWidth, kPageHeight + bar_height);
}

gboolean MainWindow::on_close_request(GtkWindow* window, gpointer /*self*/) {
  gtk_window_unfullscreen(window);
  // Hide a moment later, once the window has left full screen. The thread
  // holds its own reference; hiding and releasing happen on the main loop.
  auto* held = GTK_WINDOW(g_object_ref(window));
  std::thread([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    post_to_main([held] {
      gtk_widget_set_visible(GTK_WIDGET(held), FALSE);
      g_object_unref(held);
    });
  }).detach();
  return TRUE;  // never closed, only hidden
}

}  // namespace quillary::shell
