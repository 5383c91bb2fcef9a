#pragma once

#include <string>

#include <webkit/webkit.h>

#include "shell/gobject_ptr.hpp"

namespace quillary::shell {

struct PageViewOptions {
  std::string data_dir;   // local storage and other persistent web data
  std::string cache_dir;  // throw-away web caches
  bool automation = false;
};

// The web view that hosts the page: its own web context with the page and
// local-file schemes, persistent storage, and a navigation policy that keeps
// the view on the page's own origin.
class PageView {
 public:
  explicit PageView(const PageViewOptions& options);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;
  ~PageView() = default;

  [[nodiscard]] WebKitWebView* view() const { return view_; }
  [[nodiscard]] WebKitUserContentManager* content_manager() const { return content_manager_.get(); }
  void load_page() const;
  // Runs a WebKit editing command on the focused element. Undo and Redo ask
  // the page first: its editors keep a history the web view cannot see.
  void run_editing_command(const char* command) const;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);

  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitNetworkSession> network_session_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  WebKitWebView* view_;  // floating until the window takes it as its child
};

// True for URIs on the page's own origin.
bool is_page_uri(const char* uri);

}  // namespace quillary::shell
