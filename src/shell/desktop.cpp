/*
 * Shows a file in the desktop's file manager. show_in_folder asks the session bus's FileManager1
 * service to select the file with ShowItems. If that fails it falls back to
 * open_containing_folder, which launches the default handler for the parent folder's URI. The
 * fallback runs at once when no session bus is reachable, or later when the bus call fails or
 * passes its five-second timeout. `done` runs once, with nothing on success or with a message that
 * names the folder.
 */
#include "shell/desktop.hpp"

#include <gio/gio.h>

#include <memory>

#include "shell/gobject_ptr.hpp"

namespace quillary::shell {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

void open_containing_folder(const std::string& path, const Done& done) {
  g_autofree char* folder = g_path_get_dirname(path.c_str());
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder));
  g_autofree char* uri = g_file_get_uri(file.get());
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    done(std::nullopt);
  } else {
    done(std::string("could not open ") + folder + ": " + error->message);
  }
}

}  // namespace

void show_in_folder(const std::string& path, Done done) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    open_containing_folder(path, done);
    return;
  }
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  g_autofree char* uri = g_file_get_uri(file.get());
  const char* uris[] = {uri, nullptr};
  struct Call {
    std::string path;
    Done done;
  };
  // The freedesktop file-manager interface selects the file in its folder.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the Call allocated below, so it is freed however the reply ends.
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        g_autoptr(GError) call_error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &call_error);
        if (reply != nullptr) {
          call->done(std::nullopt);
        } else {
          // Any failure, such as no service owning the name, falls back to opening the folder and
          // passes on the same callback.
          open_containing_folder(call->path, call->done);
        }
      },
      new Call{path, std::move(done)});  // NOLINT(cppcoreguidelines-owning-memory)
  g_object_unref(bus);
}

}  // namespace quillary::shell
