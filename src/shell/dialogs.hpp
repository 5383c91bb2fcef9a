#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace quillary::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // "*" matches every file
};

using PathCallback = std::function<void(std::optional<std::string>)>;

// Native dialogs, modal to `parent` and answered asynchronously on the main
// thread. A cancelled file dialog answers with no path.
void open_file_dialog(GtkWindow* parent, const std::string& title,
                      const std::vector<FileFilter>& filters, PathCallback done);
void open_folder_dialog(GtkWindow* parent, const std::string& title, PathCallback done);
void save_file_dialog(GtkWindow* parent, const std::string& title,
                      const std::optional<std::string>& default_path, PathCallback done);

enum class MessageKind { Info, Warning, Error };
void message_dialog(GtkWindow* parent, const std::string& title, const std::string& text,
                    MessageKind kind, std::function<void()> done);
void question_dialog(GtkWindow* parent, const std::string& title, const std::string& text,
                     std::function<void(bool)> done);

}  // namespace quillary::shell
