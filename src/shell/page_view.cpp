/*
 * Builds and guards the web view that shows the page. The constructor gives it a private web
 * context with the page schemes registered, a network session in the given directories, and a user
 * content manager. It also hooks navigation policy and, when asked, automation. The policy handler
 * lets navigation proceed only to URIs that pass is_page_uri and refuses every new window.
 * run_editing_command sends undo and redo to the page first and falls back to WebKit's own editing
 * command.
 */
#include "shell/page_view.hpp"

#include <string_view>

#include "shell/schemes.hpp"

namespace quillary::shell {

bool is_page_uri(const char* uri) {
  // The trailing slash is required, so a URI whose host merely begins with the origin's text,
  // followed by more letters, does not match; a null URI never does.
  return uri != nullptr && std::string_view(uri).starts_with(std::string(kPageOrigin) + "/");
}

PageView::PageView(const PageViewOptions& options)
    : context_(GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new())),
      network_session_(GObjectPtr<WebKitNetworkSession>::adopt(
          webkit_network_session_new(options.data_dir.c_str(), options.cache_dir.c_str()))),
      content_manager_(
          GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())) {
  register_schemes(context_.get());
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // Developer tools are on whenever QUILLARY_DEVTOOLS is set, whatever its value.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", g_getenv("QUILLARY_DEVTOOLS") != nullptr,
      "javascript-can-access-clipboard", TRUE, "enable-back-forward-navigation-gestures", FALSE,
      "enable-html5-local-storage", TRUE, nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "network-session",
      network_session_.get(), "user-content-manager", content_manager_.get(), "settings", settings,
      "is-controlled-by-automation", options.automation, nullptr));
  // The view holds the settings now, so our reference from the constructor call is dropped.
  g_object_unref(settings);
  gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  // Automation must be allowed on the context, and the session hook answers its requests for
  // views.
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

void PageView::load_page() const { webkit_web_view_load_uri(view_, kPageEntry); }

void PageView::run_editing_command(const char* command) const {
  const std::string_view name(command);
  // Only undo and redo are routed through the page; every other command goes straight to WebKit.
  const char* history = name == WEBKIT_EDITING_COMMAND_UNDO   ? "undo"
                        : name == WEBKIT_EDITING_COMMAND_REDO ? "redo"
                                                              : nullptr;
  if (history == nullptr) {
    webkit_web_view_execute_editing_command(view_, command);
    return;
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "command", g_variant_new_string(history));
  // The call holds the view until it finishes; the command names are static.
  webkit_web_view_call_async_javascript_function(
      view_, "return globalThis.__quillaryHistory?.(command) === true;", -1,
      g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer fallback) {
        auto* view = WEBKIT_WEB_VIEW(source);
        auto value = GObjectPtr<JSCValue>::adopt(
            webkit_web_view_call_async_javascript_function_finish(view, result, nullptr));
        // A failed call, a missing page function (the optional call then yields undefined), or any
        // result other than boolean true falls back to WebKit's own command. That command is the
        // static name passed as user data.
        if (!value || !jsc_value_is_boolean(value.get()) || !jsc_value_to_boolean(value.get())) {
          webkit_web_view_execute_editing_command(view, static_cast<const char*>(fallback));
        }
      },
      const_cast<char*>(command));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

gboolean PageView::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer /*self*/) {
  // Returning TRUE tells WebKit the decision was made here; FALSE leaves it to WebKit's default.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The page is the whole application: it never navigates anywhere else.
      if (!is_page_uri(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    // New windows are always refused, whatever their target.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

void PageView::on_automation_started(WebKitWebContext* /*context*/,
                                     WebKitAutomationSession* session, gpointer self) {
  auto* page = static_cast<PageView*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Quillary");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Automation sessions drive the existing view instead of getting a new one.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<PageView*>(data)->view();
                   }),
                   page);
}

}  // namespace quillary::shell
