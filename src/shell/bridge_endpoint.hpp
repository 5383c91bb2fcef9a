#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <webkit/webkit.h>
#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "shell/gobject_ptr.hpp"

namespace quillary::shell {

// The page's end of the bridge: one script message handler with replies for
// command calls and the shell's own facilities ("shell:" names: event
// subscriptions and the native dialogs), and one page function that receives
// events in batches. Data crosses as JSON text only, never as script.
class BridgeEndpoint {
 public:
  BridgeEndpoint(WebKitWebView* view, WebKitUserContentManager* content_manager,
                 const bridge::Dispatcher& dispatcher, bridge::Host& host);
  BridgeEndpoint(const BridgeEndpoint&) = delete;
  BridgeEndpoint& operator=(const BridgeEndpoint&) = delete;
  ~BridgeEndpoint() = default;

  // Dialogs are modal to this window.
  void set_dialog_parent(GtkWindow* parent) { dialog_parent_ = parent; }

  // Any thread. Events reach the page in emission order, batched per main
  // loop turn, and only while the page listens to them; "open-paths" is held
  // until the page listens, so documents handed over at start-up still open.
  void emit(const std::string& event, nlohmann::json payload);

 private:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };

  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  bridge::Reply make_reply(WebKitScriptMessageReply* reply);
  void send_reply(WebKitScriptMessageReply* reply, const bridge::Answer& answer);
  void handle_shell_call(const std::string& name, const nlohmann::json& args,
                         const bridge::Reply& reply);
  void flush_events();
  void deliver(const std::vector<Event>& events);

  WebKitWebView* view_;  // borrowed: lives as long as the window
  const bridge::Dispatcher& dispatcher_;
  bridge::Host& host_;
  GtkWindow* dialog_parent_ = nullptr;
  GObjectPtr<JSCContext> js_context_;  // where reply values are made

  std::mutex queue_mutex_;  // guards queue_ and flush_scheduled_
  std::vector<Event> queue_;
  bool flush_scheduled_ = false;

  // Main thread only.
  std::set<std::string, std::less<>> listened_;
  std::vector<Event> held_open_paths_;
};

}  // namespace quillary::shell
