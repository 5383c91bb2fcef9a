/*
 * Runs GTK's native file choosers and message dialogs without blocking. Each caller's callback
 * moves into a heap-held Pending that the dialog's "response" handler takes back, so the callback
 * lives exactly until the answer arrives and runs once. File dialogs share new_chooser for
 * construction and run_file_chooser for showing and answering. open_file_dialog adds filters
 * first, and save_file_dialog seeds the folder and name first. Message and question dialogs share
 * new_message and destroy themselves before answering.
 */
#include "shell/dialogs.hpp"

#include <memory>

#include "shell/gobject_ptr.hpp"

namespace quillary::shell {

namespace {

// Keeps the callback alive until the dialog answers.
template <class Callback>
struct Pending {
  Callback done;
};

// `done` gets a path only when the user accepts and the chosen file has a local path; cancelling,
// closing, or choosing a file without a local path all answer with no path.
void run_file_chooser(GtkFileChooserNative* chooser, PathCallback done) {
  auto* pending = new Pending<PathCallback>{std::move(done)};  // NOLINT: freed in the handler
  g_signal_connect(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        std::unique_ptr<Pending<PathCallback>> owned(static_cast<Pending<PathCallback>*>(data));
        std::optional<std::string> path;
        if (response == GTK_RESPONSE_ACCEPT) {
          auto file = GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
          if (file) {
            if (g_autofree char* local = g_file_get_path(file.get())) {
              path = local;
            }
          }
        }
        // The dialog's own reference, taken when it was shown.
        g_object_unref(dialog);
        owned->done(std::move(path));
      }),
      pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Both callers supply a default title when theirs is empty; the cancel label is the same for every
// chooser.
GtkFileChooserNative* new_chooser(GtkWindow* parent, const std::string& title,
                                  GtkFileChooserAction action, const char* accept) {
  return gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancel");
}

}  // namespace

// An empty title becomes "Open File"; with no filters the chooser shows every file.
void open_file_dialog(GtkWindow* parent, const std::string& title,
                      const std::vector<FileFilter>& filters, PathCallback done) {
  GtkFileChooserNative* chooser = new_chooser(parent, title.empty() ? "Open File" : title,
                                              GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& ext : filter.extensions) {
      // Extensions are given without the dot: "md" becomes "*.md", while "*" stays "*" and matches
      // every file.
      std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    // The chooser takes its own reference.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), gtk_filter);
    g_object_unref(gtk_filter);
  }
  run_file_chooser(chooser, std::move(done));
}

void open_folder_dialog(GtkWindow* parent, const std::string& title, PathCallback done) {
  run_file_chooser(new_chooser(parent, title.empty() ? "Open Folder" : title,
                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open"),
                   std::move(done));
}

void save_file_dialog(GtkWindow* parent, const std::string& title,
                      const std::optional<std::string>& default_path, PathCallback done) {
  GtkFileChooserNative* chooser = new_chooser(parent, title.empty() ? "Save File" : title,
                                              GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  // For "/tmp/notes.md" the chooser opens in "/tmp" if it is a directory and proposes "notes.md".
  // A relative "draft.md" has the directory "." and is not absolute, so only the name is set. The
  // base names "/" and "." are never proposed as names.
  if (default_path && !default_path->empty()) {
    g_autofree char* dir = g_path_get_dirname(default_path->c_str());
    g_autofree char* name = g_path_get_basename(default_path->c_str());
    if (g_path_is_absolute(default_path->c_str()) && g_file_test(dir, G_FILE_TEST_IS_DIR)) {
      auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(dir));
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.get(), nullptr);
    }
    if (g_strcmp0(name, "/") != 0 && g_strcmp0(name, ".") != 0) {
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
    }
  }
  run_file_chooser(chooser, std::move(done));
}

namespace {

GtkWidget* new_message(GtkWindow* parent, const std::string& title, const std::string& text,
                       GtkMessageType type, GtkButtonsType buttons) {
  // With an empty title the text becomes the primary line and there is no secondary text;
  // otherwise the title is primary and the text secondary.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s",
                                             title.empty() ? text.c_str() : title.c_str());
  if (!title.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Quillary" : title.c_str());
  return dialog;
}

}  // namespace

void message_dialog(GtkWindow* parent, const std::string& title, const std::string& text,
                    MessageKind kind, std::function<void()> done) {
  // Info, and any kind that is not Error or Warning, shows as GTK_MESSAGE_INFO.
  GtkMessageType type = kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                        : kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                       : GTK_MESSAGE_INFO;
  GtkWidget* dialog = new_message(parent, title, text, type, GTK_BUTTONS_OK);
  auto* pending = new Pending<std::function<void()>>{std::move(done)};  // NOLINT: freed below
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer data) {
                     std::unique_ptr<Pending<std::function<void()>>> owned(
                         static_cast<Pending<std::function<void()>>*>(data));
                     // The dialog is destroyed before `done` runs, and the Pending is freed when
                     // `owned` leaves scope after the call.
                     gtk_window_destroy(GTK_WINDOW(self));
                     owned->done();
                   }),
                   pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

void question_dialog(GtkWindow* parent, const std::string& title, const std::string& text,
                     std::function<void(bool)> done) {
  GtkWidget* dialog = new_message(parent, title, text, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO);
  auto* pending = new Pending<std::function<void(bool)>>{std::move(done)};  // NOLINT: freed below
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                     std::unique_ptr<Pending<std::function<void(bool)>>> owned(
                         static_cast<Pending<std::function<void(bool)>>*>(data));
                     gtk_window_destroy(GTK_WINDOW(self));
                     // Any response other than Yes answers false, including closing the dialog.
                     owned->done(response == GTK_RESPONSE_YES);
                   }),
                   pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quillary::shell
