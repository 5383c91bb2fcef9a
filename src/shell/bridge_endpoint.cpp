/*
 * Connects the page's script message handler "quillary" to the command dispatcher and to the
 * shell's own dialog commands, and carries events back to the page. A call arrives as a JSON
 * string in on_script_message, is wrapped in a one-shot Reply built by make_reply, and is routed
 * by name: "shell:" names go to handle_shell_call, every other name goes to the dispatcher.
 * Replies may be given on any thread but are always sent on the main thread. Events from emit wait
 * in a mutex-guarded queue and are delivered in batches on the main loop, only for names the page
 * listens to. "open-paths" events are held until the page listens for them, and the listened set
 * is emptied whenever a new document starts loading.
 */
#include "shell/bridge_endpoint.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "bridge/args.hpp"
#include "shell/desktop.hpp"
#include "shell/dialogs.hpp"
#include "shell/main_loop.hpp"

namespace quillary::shell {

using bridge::Answer;
using nlohmann::json;

namespace {

// Must match both the name the injected script posts to (window.webkit.messageHandlers.quillary)
// and the signal detail "::quillary" used in the constructor.
constexpr const char* kHandlerName = "quillary";
// Calls whose name starts with this prefix are handled here and never reach the dispatcher.
constexpr std::string_view kShellPrefix = "shell:";

// Replaces the page's blocking alert and confirm with the native dialogs.
// confirm answers with a Promise instead of blocking.
constexpr const char* kDialogScript = R"JS(
(() => {
  const handler = window.webkit.messageHandlers.quillary;
  const call = (cmd, args) => handler.postMessage(JSON.stringify({ cmd, args }))
    .then((text) => {
      const answer = JSON.parse(text);
      if (!answer.ok) throw answer.error;
      return answer.value;
    });
  const text = (value) => (value === undefined ? '' : String(value));
  const define = (name, fn) => Object.defineProperty(window, name, {
    value: fn, writable: false, configurable: false,
  });
  define('alert', (message) => {
    call('shell:message', { message: text(message) }).catch((e) => console.error(e));
  });
  define('confirm', (message) => call('shell:ask', { message: text(message) })
    .then((yes) => yes === true)
    .catch((e) => { console.error(e); return false; }));
})();
)JS";

// Produces {"ok":true,"value":...} or {"ok":false,"error":...}, the shape the injected script's
// call() unpacks: it throws `error` when ok is false and returns `value` otherwise.
std::string envelope(const Answer& answer) {
  json message = answer.ok ? json{{"ok", true}, {"value", answer.value}}
                           : json{{"ok", false}, {"error", answer.error}};
  // Invalid UTF-8 becomes U+FFFD rather than failing the whole answer.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// True when the current thread owns the default main context; make_reply uses it to choose between
// sending directly and posting.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != 0; }

// Holds a pending reply until it is answered; a reply that is never answered
// is still released on the main thread.
class ReplySlot {
 public:
  // Takes its own reference so the reply outlives the signal handler that delivered it.
  explicit ReplySlot(WebKitScriptMessageReply* reply)
      : reply_(webkit_script_message_reply_ref(reply)) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  // The last copy of a Reply may be dropped on a worker thread, so an unanswered reply is released
  // through the main loop.
  ~ReplySlot() {
    if (auto* left = take()) {
      post_to_main([left] { webkit_script_message_reply_unref(left); });
    }
  }
  // The atomic exchange lets only the first caller get the pointer; any later caller, on any
  // thread, gets null, so a reply is answered at most once.
  WebKitScriptMessageReply* take() { return reply_.exchange(nullptr); }

 private:
  std::atomic<WebKitScriptMessageReply*> reply_;
};

// An absent or non-string member yields "", which callers treat as missing, as with an empty event
// name or path.
std::string string_member(const json& args, const char* name) {
  auto found = args.find(name);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Lenient parse: non-object entries are skipped and non-string extensions dropped. For example
// [{"name":"Text","extensions":["txt",3]},5] gives one filter "Text" with ["txt"].
std::vector<FileFilter> filters_from(const json& args) {
  std::vector<FileFilter> filters;
  auto found = args.find("filters");
  if (found == args.end() || !found->is_array()) {
    return filters;
  }
  for (const auto& item : *found) {
    if (!item.is_object()) {
      continue;
    }
    FileFilter filter{string_member(item, "name"), {}};
    auto extensions = item.find("extensions");
    if (extensions != item.end() && extensions->is_array()) {
      for (const auto& ext : *extensions) {
        if (ext.is_string()) {
          filter.extensions.push_back(ext.get<std::string>());
        }
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

BridgeEndpoint::BridgeEndpoint(WebKitWebView* view, WebKitUserContentManager* content_manager,
                               const bridge::Dispatcher& dispatcher, bridge::Host& host)
    : view_(view), dispatcher_(dispatcher), host_(host) {
  // Registering with a reply makes the page's postMessage return a Promise that settles with the
  // value later given to webkit_script_message_reply_return_value.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager,
                                                                         kHandlerName, nullptr);
  g_signal_connect(content_manager, "script-message-with-reply-received::quillary",
                   G_CALLBACK(on_script_message), this);
  // Injected at document start in the top frame, so alert and confirm are replaced before any page
  // script can call them.
  WebKitUserScript* script =
      webkit_user_script_new(kDialogScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void BridgeEndpoint::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event,
                                     gpointer self) {
  // A new document starts with no listeners.
  if (event == WEBKIT_LOAD_STARTED) {
    // Subscriptions of the old document are forgotten; from now on "open-paths" events are held
    // again until the new page listens.
    static_cast<BridgeEndpoint*>(self)->listened_.clear();
  }
}

gboolean BridgeEndpoint::on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* endpoint = static_cast<BridgeEndpoint*>(self);
  // Kept so send_reply can create the answer string in the page's JavaScript context; it is
  // refreshed on each call.
  endpoint->js_context_ = GObjectPtr<JSCContext>::borrow(jsc_value_get_context(message));
  bridge::Reply answer = endpoint->make_reply(reply);

  // A non-string message stays null and invalid JSON parses to a discarded value (exceptions are
  // off); both fail the check below.
  json call = json(nullptr);
  if (jsc_value_is_string(message)) {
    g_autofree char* text = jsc_value_to_string(message);
    call = json::parse(text, nullptr, false);
  }
  if (call.is_discarded() || !call.is_object() || !call.contains("cmd") ||
      !call["cmd"].is_string()) {
    // TRUE is returned on every path because every call is answered through `answer`, either now
    // or later.
    answer(Answer::failure(R"(Malformed bridge call: expected {"cmd": string, "args": object})"));
    return TRUE;
  }
  const std::string name = call["cmd"].get<std::string>();
  // Missing args become {}; handle_shell_call also substitutes {} when args is not an object.
  const json args = call.contains("args") ? call["args"] : json::object();
  if (name.starts_with(kShellPrefix)) {
    endpoint->handle_shell_call(name, args, answer);
  } else if (!endpoint->dispatcher_.dispatch(name, args, endpoint->host_, answer)) {
    answer(Answer::failure(bridge::unknown_command_message(name)));
  }
  return TRUE;
}

bridge::Reply BridgeEndpoint::make_reply(WebKitScriptMessageReply* reply) {
  auto slot = std::make_shared<ReplySlot>(reply);
  // Captures `this`, so the endpoint must outlive every pending reply.
  return [this, slot](const Answer& answer) {
    WebKitScriptMessageReply* pending = slot->take();
    if (pending == nullptr) {
      return;  // answered already
    }
    if (on_main_thread()) {
      send_reply(pending, answer);
    } else {
      // The answer is copied into the posted task because the caller's one may not live until the
      // loop runs it.
      post_to_main([this, pending, answer] { send_reply(pending, answer); });
    }
  };
}

void BridgeEndpoint::send_reply(WebKitScriptMessageReply* reply, const Answer& answer) {
  const std::string text = envelope(answer);
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(js_context_.get(), text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
  // Releases the reference taken in ReplySlot's constructor.
  webkit_script_message_reply_unref(reply);
}

void BridgeEndpoint::handle_shell_call(const std::string& name, const json& args,
                                       const bridge::Reply& reply) {
  const json& in = args.is_object() ? args : json::object();
  if (name == "shell:listen" || name == "shell:unlisten") {
    std::string event = string_member(in, "event");
    if (event.empty()) {
      reply(Answer::failure(name + " needs an event name"));
      return;
    }
    if (name == "shell:unlisten") {
      listened_.erase(event);
      reply(Answer::success());
      return;
    }
    listened_.insert(event);
    reply(Answer::success());
    // Documents opened before the page subscribed are handed over only on this subscription.
    if (event == "open-paths") {
      // After this call has returned to the page, so the page is not in
      // the middle of subscribing when the documents arrive.
      // The held documents go first: they came before anything still queued.
      post_to_main([this] {
        // Delivers the held documents first, then flushes whatever is still queued, keeping
        // arrival order.
        deliver(std::exchange(held_open_paths_, {}));
        flush_events();
      });
    }
    return;
  }
  const std::string title = string_member(in, "title");
  // Passes a null value to the page when no path is given, for instance when the dialog is
  // cancelled.
  auto path_reply = [reply](std::optional<std::string> path) {
    reply(Answer::success(path ? json(*path) : json(nullptr)));
  };
  if (name == "shell:open_dialog") {
    if (in.value("directory", false)) {
      open_folder_dialog(dialog_parent_, title, path_reply);
    } else {
      open_file_dialog(dialog_parent_, title, filters_from(in), path_reply);
    }
  } else if (name == "shell:save_dialog") {
    auto default_path = in.find("defaultPath");
    save_file_dialog(dialog_parent_, title,
                     default_path != in.end() && default_path->is_string()
                         ? std::optional(default_path->get<std::string>())
                         : std::nullopt,
                     path_reply);
  } else if (name == "shell:message") {
    const std::string kind = string_member(in, "kind");
    // Any kind other than "error" or "warning", including a missing one, shows as Info.
    message_dialog(dialog_parent_, title, string_member(in, "message"),
                   kind == "error"     ? MessageKind::Error
                   : kind == "warning" ? MessageKind::Warning
                                       : MessageKind::Info,
                   [reply] { reply(Answer::success()); });
  } else if (name == "shell:ask") {
    question_dialog(dialog_parent_, title, string_member(in, "message"),
                    [reply](bool yes) { reply(Answer::success(yes)); });
  } else if (name == "shell:show_in_folder") {
    const std::string path = string_member(in, "path");
    if (path.empty()) {
      reply(Answer::failure("shell:show_in_folder needs a path"));
      return;
    }
    show_in_folder(path, [reply](std::optional<std::string> error) {
      reply(error ? Answer::failure(*error) : Answer::success());
    });
  } else {
    reply(Answer::failure(bridge::unknown_command_message(name)));
  }
}

// May be called from any thread. The mutex guards queue_ and flush_scheduled_, and only one flush
// is posted per burst: three emits before the loop runs yield one flush delivering all three in
// order.
void BridgeEndpoint::emit(const std::string& event, json payload) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back({event, std::move(payload)});
  if (!flush_scheduled_) {
    flush_scheduled_ = true;
    post_to_main([this] { flush_events(); });
  }
}

// The queue is taken under the lock and filtered outside it. Events for unlistened names are
// dropped, except "open-paths", which is held.
void BridgeEndpoint::flush_events() {
  std::vector<Event> events;
  {
    std::lock_guard lock(queue_mutex_);
    events.swap(queue_);
    flush_scheduled_ = false;
  }
  std::vector<Event> batch;
  for (auto& event : events) {
    if (listened_.contains(event.name)) {
      batch.push_back(std::move(event));
    } else if (event.name == "open-paths") {
      held_open_paths_.push_back(std::move(event));
    }
  }
  deliver(batch);
}

void BridgeEndpoint::deliver(const std::vector<Event>& events) {
  // An empty batch makes no call into the page.
  if (events.empty()) {
    return;
  }
  json batch = json::array();
  for (const auto& event : events) {
    batch.push_back({{"event", event.name}, {"payload", event.payload}});
  }
  const std::string text = batch.dump(-1, ' ', false, json::error_handler_t::replace);
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // The vardict key "batch" becomes the parameter name in the function body below.
  g_variant_builder_add(&arguments, "{sv}", "batch", g_variant_new_string(text.c_str()));
  // The batch travels as a string argument: it is data, never script text.
  webkit_web_view_call_async_javascript_function(
      view_, "window.__quillaryReceive(batch);", -1, g_variant_builder_end(&arguments), nullptr,
      nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;
        auto value =
            GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error));
        // A failed delivery is only logged; the events are not queued again.
        if (!value) {
          g_warning("Event delivery to the page failed: %s", error->message);
        }
      },
      nullptr);
}

}  // namespace quillary::shell
