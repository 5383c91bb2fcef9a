/* A stand-in for the desktop's file manager on a test's session bus: it owns
 * org.freedesktop.FileManager1, appends every URI that ShowItems is asked to
 * show to OUTPUT-FILE, one per line, and prints "ready" once it owns the name.
 * Usage: fake-file-manager OUTPUT-FILE */
#include <gio/gio.h>
#include <stdio.h>

static const char* introspection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "</method></interface></node>";

static const char* output_path;

static void on_call(GDBusConnection* connection, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  if (g_strcmp0(method, "ShowItems") == 0) {
    g_autoptr(GVariantIter) uris = NULL;
    const char* startup = NULL;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    FILE* out = fopen(output_path, "a");
    const char* uri = NULL;
    while (g_variant_iter_next(uris, "&s", &uri)) {
      if (out != NULL) fprintf(out, "%s\n", uri);
    }
    if (out != NULL) fclose(out);
  }
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static void on_name_acquired(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void on_bus_acquired(GDBusConnection* connection, const char* name, gpointer data) {
  (void)name;
  static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
  GDBusNodeInfo* node = data;
  g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                    node->interfaces[0], &vtable, NULL, NULL, NULL);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT-FILE\n", argv[0]);
    return 2;
  }
  output_path = argv[1];
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus_acquired, on_name_acquired, NULL, node, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
