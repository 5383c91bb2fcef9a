/* Prints the menu bar a running application exports on the session bus, one
 * line per entry indented by depth:
 *   [Title]                  a submenu
 *   id Text <accel>          an item of "app.menu"
 *   (target) Text <accel>    an item of any other action (e.g. "app.edit")
 *   ---                      a boundary between sections
 * Usage: menu-dump BUS-NAME OBJECT-PATH */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

static GPtrArray* watched;
static gint64 last_change;

static void on_items_changed(GMenuModel* model, gint position, gint removed, gint added,
                             gpointer data) {
  (void)model, (void)position, (void)removed, (void)added, (void)data;
  last_change = g_get_monotonic_time();
}

/* The model fills in asynchronously once somebody listens to it. */
static void watch_tree(GMenuModel* model) {
  if (!g_ptr_array_find(watched, model, NULL)) {
    g_ptr_array_add(watched, g_object_ref(model));
    g_signal_connect(model, "items-changed", G_CALLBACK(on_items_changed), NULL);
    last_change = g_get_monotonic_time();
  }
  gint n = g_menu_model_get_n_items(model);
  for (gint i = 0; i < n; i++) {
    GMenuLinkIter* links = g_menu_model_iterate_item_links(model, i);
    GMenuModel* linked = NULL;
    while (g_menu_link_iter_get_next(links, NULL, &linked)) {
      watch_tree(linked);
      g_object_unref(linked);
    }
    g_object_unref(links);
  }
}

static char* string_attribute(GMenuModel* model, gint item, const char* name) {
  char* value = NULL;
  g_menu_model_get_item_attribute(model, item, name, "s", &value);
  return value;
}

static void print_menu(GMenuModel* model, int depth) {
  gint n = g_menu_model_get_n_items(model);
  for (gint i = 0; i < n; i++) {
    GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION);
    if (section != NULL) {
      if (i > 0) printf("%*s---\n", depth * 2, "");
      print_menu(section, depth);
      g_object_unref(section);
      continue;
    }
    char* label = string_attribute(model, i, G_MENU_ATTRIBUTE_LABEL);
    GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU);
    if (submenu != NULL) {
      printf("%*s[%s]\n", depth * 2, "", label ? label : "");
      print_menu(submenu, depth + 1);
      g_object_unref(submenu);
    } else {
      char* action = string_attribute(model, i, G_MENU_ATTRIBUTE_ACTION);
      char* target = string_attribute(model, i, G_MENU_ATTRIBUTE_TARGET);
      char* accel = string_attribute(model, i, "accel");
      if (g_strcmp0(action, "app.menu") == 0) {
        printf("%*s%s %s", depth * 2, "", target ? target : "", label ? label : "");
      } else {
        printf("%*s(%s) %s", depth * 2, "", target ? target : "", label ? label : "");
      }
      if (accel != NULL) printf(" %s", accel);
      printf("\n");
      g_free(action);
      g_free(target);
      g_free(accel);
    }
    g_free(label);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s BUS-NAME OBJECT-PATH\n", argv[0]);
    return 2;
  }
  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (bus == NULL) {
    fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  watched = g_ptr_array_new_with_free_func(g_object_unref);
  GDBusMenuModel* menu = g_dbus_menu_model_get(bus, argv[1], argv[2]);
  gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  /* Done when nothing has changed for a while and something has arrived. */
  while (g_get_monotonic_time() < deadline) {
    watch_tree(G_MENU_MODEL(menu));
    while (g_main_context_iteration(NULL, FALSE)) {
    }
    if (g_menu_model_get_n_items(G_MENU_MODEL(menu)) > 0 &&
        g_get_monotonic_time() - last_change > 300 * 1000) {
      break;
    }
    g_usleep(20 * 1000);
  }
  print_menu(G_MENU_MODEL(menu), 0);
  g_object_unref(menu);
  g_ptr_array_unref(watched);
  g_object_unref(bus);
  return 0;
}
