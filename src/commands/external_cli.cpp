/*
 * Runs the codex and claude tools as child processes and streams their output to the page as
 * events. In an exec run, one thread writes the prompt to the child's standard input while one
 * thread per output stream reads lines, cleans them and collects them. Only standard output lines
 * are also emitted as "<cli>-stream" events. After the child exits and the threads are joined,
 * "<cli>-complete" carries the collected text. Exec runs are registered by run id in the shared
 * process registry, where the cancel commands look them up.
 */
#include "commands/external_cli.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge/args.hpp"
#include "bridge/host.hpp"
#include "core/binary_resolution.hpp"
#include "core/line_reader.hpp"
#include "core/process_manager.hpp"
#include "core/strip_ansi.hpp"
#include "core/utf8.hpp"

namespace quillary::commands {

namespace {

using nlohmann::json;

// Everything the two streams collect, one whole line at a time.
class CollectedOutput {
 public:
  void append_line(std::string_view line) {
    // The stdout and stderr readers append at the same time. Lines of the two streams interleave
    // in arrival order, but each line stays whole.
    std::lock_guard lock(mutex_);
    text_.append(line);
    text_.push_back('\n');
  }
  std::string copy() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// Reads one stream of the child: every valid line is cleaned and collected,
// and, when `stream_event` is set, sent to the page as well.
void read_stream(int fd, CollectedOutput& output, bridge::Host& host,
                 const std::string* stream_event, const std::string& run_id) {
  core::read_lines(fd, [&](std::string_view line) {
    // Such lines are missing from the completion text too, not just from the events.
    if (!core::is_valid_utf8(line)) {
      return;  // a line the page cannot show is skipped whole
    }
    std::string cleaned = core::strip_ansi(line);
    output.append_line(cleaned);
    // Only the stdout reader gets an event name, so stderr lines are collected but never streamed.
    if (stream_event != nullptr) {
      // The reader hands over lines without their end, so "done" is sent as "done\n".
      cleaned.push_back('\n');
      host.emit(*stream_event,
                json{{"channel", "stdout"}, {"data", std::move(cleaned)}, {"runId", run_id}});
    }
  });
  ::close(fd);
}

void write_prompt(int fd, const std::string& prompt) {
  // A CLI that stops reading must not take the application down with
  // SIGPIPE: the signal is blocked in this thread and the write just fails.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // Each prompt writer runs on a thread of its own, so the mask touches no other thread.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  const char* data = prompt.data();
  std::size_t left = prompt.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    // Any other error, or a zero-byte write, ends the loop with the rest unsent. The close still
    // gives the child end of file.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Drop a SIGPIPE that is now pending for this thread.
  timespec zero{};
  // A zero timeout only collects signals already pending and never waits.
  while (sigtimedwait(&pipe_signal, nullptr, &zero) > 0) {
  }
}

bool is_directory(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a directory counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Exit status 0 only. A nonzero status or death by a signal counts as failure.
bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

void emit_completion(bridge::Host& host, const std::string& cli, const std::string& run_id, bool ok,
                     std::string output) {
  // json objects keep their members sorted: error/ok/output/runId.
  json payload = {{"ok", ok}, {"runId", run_id}};
  // The collected text goes under "output" on success and under "error" on failure, e.g. {"error":
  // "...", "ok": false, "runId": "r1"}.
  payload[ok ? "output" : "error"] = std::move(output);
  host.emit(cli + "-complete", std::move(payload));
}

}  // namespace

QuoteStyle quote_style_of(std::string_view shell_path) {
  const auto slash = shell_path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? shell_path : shell_path.substr(slash + 1);
  // "/usr/bin/fish" and a bare "fish" give Fish; "/bin/bash" or "fish3" give Posix.
  return name == "fish" ? QuoteStyle::Fish : QuoteStyle::Posix;
}

std::string shell_quote(std::string_view argument, QuoteStyle style) {
  std::string quoted = "'";
  for (char c : argument) {
    // Under Fish, a'b becomes 'a\'b'. Under Posix, the quote closes, an escaped quote follows and
    // the quote reopens: 'a'\''b'. Backslashes stay as they are under Posix.
    if (style == QuoteStyle::Fish && (c == '\\' || c == '\'')) {
      quoted.push_back('\\');
      quoted.push_back(c);
    } else if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string exec_command_text(std::string_view cli, const std::optional<std::string>& model,
                              const std::optional<std::map<std::string, std::string>>& config,
                              QuoteStyle style) {
  std::vector<std::string> extra;
  if (model) {
    extra.emplace_back("--model");
    extra.push_back(*model);
  }
  if (config) {
    for (const auto& [key, value] : *config) {
      extra.emplace_back("-c");
      extra.push_back(key);
      // Each config entry becomes "-c" and one "key=value" argument, in sorted key order.
      extra.back().append("=").append(value);
    }
  }
  // For model "m" and config {"x": "1"} the text is codex exec --skip-git-repo-check '--model' 'm'
  // '-c' 'x=1' with a trailing space. The prompt is never in the text; it goes to standard input.
  std::string text = std::string(cli) + " exec --skip-git-repo-check ";
  for (const auto& argument : extra) {
    text += shell_quote(argument, style);
    text.push_back(' ');
  }
  return text;
}

Result<void> run_exec_stream(bridge::Host& host, const std::string& cli,
                             const ExecRequest& request) {
  core::SpawnOptions options;
  const std::string shell = core::login_shell();
  // A login shell runs with its profile applied, unlike a direct exec.
  options.argv = {shell, "-lc",
                  exec_command_text(cli, request.model, request.config, quote_style_of(shell))};
  // A cwd that is missing or not a directory is ignored, and the child keeps the application's
  // working directory.
  if (request.cwd && is_directory(*request.cwd)) {
    options.cwd = request.cwd;
  }
  options.own_group = true;
  auto started = core::spawn_process(options);
  if (!started) {
    return started.error();
  }
  std::shared_ptr<core::ProcessHandle> process = std::move(started).value();
  core::ProcessManager& registry = host.state().processes();
  // Registered before any thread starts, so a cancel can find the run at once. Every later path
  // removes it again.
  registry.register_process(request.run_id, process);

  CollectedOutput output;
  const std::string stream_event = cli + "-stream";
  std::vector<std::thread> threads;
  try {
    if (int fd = process->take_stdin(); fd >= 0) {
      threads.emplace_back([fd, &request] { write_prompt(fd, request.prompt); });
    }
    if (int fd = process->take_stdout(); fd >= 0) {
      threads.emplace_back([fd, &output, &host, &stream_event, &request] {
        read_stream(fd, output, host, &stream_event, request.run_id);
      });
    }
    if (int fd = process->take_stderr(); fd >= 0) {
      threads.emplace_back([fd, &output, &host, &request] {
        read_stream(fd, output, host, nullptr, request.run_id);
      });
    }
  } catch (const std::system_error& error) {
    process->kill_if_running();
    (void)core::wait_for_exit(*process);
    for (auto& thread : threads) {
      thread.join();
    }
    registry.remove(request.run_id);
    return AppError::command("Failed to join " + cli + " stream worker: " + error.what());
  }

  // The child is reaped first and the readers joined after: readers finish at end of file on their
  // pipes.
  auto status = core::wait_for_exit(*process);
  for (auto& thread : threads) {
    thread.join();
  }
  registry.remove(request.run_id);
  if (!status) {
    // A failed wait returns without any completion event.
    return status.error();
  }
  const bool ok = exited_cleanly(status.value());
  // The completion event goes out for failed runs as well, before the error is returned.
  emit_completion(host, cli, request.run_id, ok, output.copy());
  if (!ok) {
    return AppError::command(cli + " exec failed");
  }
  return {};
}

Result<void> run_login_stream(bridge::Host& host, const std::string& cli,
                              const std::string& run_id) {
  core::SpawnOptions options;
  if (auto path = core::resolve_binary_path(cli)) {
    // The resolved binary runs directly; otherwise the login shell is asked to find it.
    options.argv = {*path, "login"};
  } else {
    options.argv = core::login_shell_argv(cli + " login");
  }
  // The CLI may ask the user something on the terminal the app runs in.
  options.pipe_stdin = false;
  // Its standard error goes nowhere, so it can never fill up and stall it.
  options.pipe_stderr = false;
  auto started = core::spawn_process(options);
  if (!started) {
    return started.error();
  }
  std::shared_ptr<core::ProcessHandle> process = std::move(started).value();
  // Not cancellable, but a quit must not wait for a sign-in that never comes.
  // Only the CLI itself is killed: what it started may be the user's browser.
  host.state().processes().watch_until_quit(process);

  CollectedOutput output;
  const std::string stream_event = cli + "-stream";
  std::thread reader;
  try {
    int fd = process->take_stdout();
    reader = std::thread([fd, &output, &host, &stream_event, &run_id] {
      read_stream(fd, output, host, &stream_event, run_id);
    });
  } catch (const std::system_error& error) {
    process->kill_if_running();
    (void)core::wait_for_exit(*process);
    return AppError::command("Failed to join " + cli + " login worker: " + error.what());
  }
  // Same order as in the exec run: reap, then join the single stdout reader.
  auto status = core::wait_for_exit(*process);
  reader.join();
  if (!status) {
    return status.error();
  }
  const bool ok = exited_cleanly(status.value());
  emit_completion(host, cli, run_id, ok, output.copy());
  if (!ok) {
    return AppError::command(cli + " login failed");
  }
  return {};
}

void register_external_cli_commands(bridge::Dispatcher& dispatcher) {
  using bridge::Answer;
  using bridge::ArgReader;
  using bridge::Host;
  using bridge::RunMode;

  // cli is a loop-local copy, so each lambda captures its name by value.
  for (const std::string cli : {"codex", "claude"}) {
    const std::string exec_name = cli + "_exec_stream";
    // exec and login run as tasks because they block until the child exits; cancel runs inline.
    dispatcher.add(exec_name, RunMode::Task, [cli, exec_name](const json& args, Host& host) {
      ArgReader in(args, exec_name);
      ExecRequest request;
      auto prompt = in.string("prompt");
      auto cwd = in.optional_string("cwd");
      auto run_id = in.string("runId");
      auto model = in.optional_string("model");
      auto config = in.optional_string_map("config");
      // All reads come before this one check. After a rejection the later reads return nullopt, so
      // the dereferences below only happen once every required value is present.
      if (!in) {
        return Answer::failure(in.rejection());
      }
      request.prompt = std::move(*prompt);
      request.cwd = std::move(cwd);
      request.run_id = std::move(*run_id);
      request.model = std::move(model);
      request.config = std::move(config);
      return Answer::from(run_exec_stream(host, cli, request));
    });

    const std::string login_name = cli + "_login_stream";
    dispatcher.add(login_name, RunMode::Task, [cli, login_name](const json& args, Host& host) {
      ArgReader in(args, login_name);
      auto run_id = in.string("runId");
      if (!in) {
        return Answer::failure(in.rejection());
      }
      return Answer::from(run_login_stream(host, cli, *run_id));
    });

    // Either cancel stops a run of either CLI: there is one registry.
    const std::string cancel_name = cli + "_cancel";
    dispatcher.add(cancel_name, RunMode::Inline, [cancel_name](const json& args, Host& host) {
      ArgReader in(args, cancel_name);
      auto run_id = in.string("runId");
      if (!in) {
        return Answer::failure(in.rejection());
      }
      return Answer::from(host.state().processes().cancel_process(*run_id));
    });
  }
}

}  // namespace quillary::commands
