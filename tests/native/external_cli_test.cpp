/*
 * Drives the codex and claude commands through the dispatcher against fake CLI scripts, checking
 * quoting, streamed events, failures, cancelling, concurrent runs, login and binary resolution.
 * The fixture builds a private root with a bin directory of fakes and a home whose login start-up
 * files put that bin first on PATH. Through an EnvGuard it points HOME and ZDOTDIR at that home
 * and clears the *_BIN overrides. Commands go through a RecordingHost, which records every emitted
 * event and whose call runs a command to its answer. Tests that need a run still in flight
 * dispatch directly and later join the host.
 */
#include "commands/external_cli.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "commands/registry.hpp"
#include "core/binary_resolution.hpp"
#include "env_guard.hpp"
#include "test_host.hpp"

namespace quillary::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::RecordingHost;
using Events = std::vector<RecordingHost::Event>;

// Alive and not a zombie waiting for whoever adopted it to reap it.
bool is_running(pid_t pid) {
  // /proc/<pid>/stat holds the pid, the name in parentheses, then a one-letter state. The name may
  // itself contain ')', so the last one is searched, and the state sits two characters after it,
  // past a space. A missing file means the process is gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return false;
  }
  const auto after_name = line.rfind(')');
  return after_name != std::string::npos && line.size() > after_name + 2 &&
         line[after_name + 2] != 'Z';
}

TEST(ExecCommandTextTest, QuotesEveryExtraArgument) {
  // Without model or config, the text ends after the fixed flags with a trailing space.
  EXPECT_EQ(exec_command_text("codex", std::nullopt, std::nullopt),
            "codex exec --skip-git-repo-check ");
  // A model is emitted as a quoted --model pair even when config is an empty map.
  EXPECT_EQ(exec_command_text("claude", "gpt-5", std::map<std::string, std::string>{}),
            "claude exec --skip-git-repo-check '--model' 'gpt-5' ");
  // Each config pair becomes '-c' 'key=value'. A single quote inside is closed, escaped and
  // reopened, so it's becomes 'it'\''s'.
  EXPECT_EQ(exec_command_text("codex", std::nullopt,
                              std::map<std::string, std::string>{{"model_reasoning_effort", "high"},
                                                                 {"x", "it's; rm -rf ~"}}),
            "codex exec --skip-git-repo-check '-c' 'model_reasoning_effort=high' "
            "'-c' 'x=it'\\''s; rm -rf ~' ");
  // An empty argument still becomes a pair of quotes, so it survives as its own word.
  EXPECT_EQ(shell_quote(""), "''");
}

// Each shell that is installed reads every quoted argument back unchanged
// and runs nothing in it.
TEST(ShellQuoteTest, EveryShellReadsTheArgumentsBack) {
  // Covers quotes, backslashes, expansions, a newline, glob characters and the empty argument.
  // printf wraps each one in angle brackets, so a split, joined or dropped argument shows in the
  // output.
  const std::vector<std::string> arguments = {
      "it's; rm -rf ~", "x\\", R"(a\\b\'c)", "$HOME `id` $(id) %s",
      "two\nlines",     "",    "'",          "*?[a]{b,c}",
  };
  std::string expected;
  for (const auto& argument : arguments) {
    expected += "<" + argument + ">";
  }
  int shells = 0;
  // Shells that are not installed are skipped. The check after the loop demands at least two, so
  // the test cannot pass with nothing run.
  for (const char* shell : {"/bin/sh", "/bin/bash", "/bin/dash", "/bin/zsh", "/usr/bin/fish"}) {
    if (::access(shell, X_OK) != 0) {
      continue;
    }
    ++shells;
    std::string text = "printf '<%s>'";
    for (const auto& argument : arguments) {
      // The quote style is chosen from the shell's path; the checks after the loop show fish gets
      // its own style and zsh the POSIX one.
      text += " " + shell_quote(argument, quote_style_of(shell));
    }
    EXPECT_EQ(core::capture_output({shell, "-c", text}), expected) << shell;
  }
  EXPECT_GE(shells, 2);
  EXPECT_EQ(quote_style_of("/usr/bin/fish"), QuoteStyle::Fish);
  EXPECT_EQ(quote_style_of("/bin/zsh"), QuoteStyle::Posix);
}

// Fake CLIs on the login shell's search path, under a home of their own.
class ExternalCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep roots apart across tests and test processes. Any leftover
    // from an earlier run is removed first.
    root_ = fs::path(::testing::TempDir()) /
            ("cli-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(bin());
    fs::create_directories(home());
    // Whichever login shell runs, its start-up file puts the fakes first.
    const std::string profile = "export PATH=\"" + bin().string() + ":$PATH\"\n";
    // zsh reads .zprofile from ZDOTDIR, which is why ZDOTDIR is pointed at the same home below.
    for (const char* file : {".bash_profile", ".profile", ".zprofile"}) {
      std::ofstream(home() / file) << profile;
    }
    env_.set("HOME", home().string());
    env_.set("ZDOTDIR", home().string());
    // With the overrides cleared, resolution goes through the search path unless a test sets them
    // itself.
    env_.set("CODEX_BIN", std::nullopt);
    env_.set("CLAUDE_BIN", std::nullopt);
  }
  void TearDown() override { fs::remove_all(root_); }

  [[nodiscard]] fs::path bin() const { return root_ / "bin"; }
  [[nodiscard]] fs::path home() const { return root_ / "home"; }
  [[nodiscard]] fs::path file(const std::string& name) const { return root_ / name; }

  // Writes a /bin/sh script into bin, or into dir when given, creating the directory if needed,
  // and makes it executable by its owner only.
  void fake(const std::string& name, const std::string& body, const fs::path& dir = {}) {
    const fs::path path = (dir.empty() ? bin() : dir) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }

  // Runs a command as the page would and returns its answer.
  bridge::Answer call(const std::string& name, const json& args) {
    return host_.call(dispatcher_, name, args);
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Collects the data field of every event with the given name, in emission order.
  static std::vector<std::string> stream_data(const Events& events, const std::string& name) {
    std::vector<std::string> data;
    for (const auto& event : events) {
      if (event.name == name) {
        data.push_back(event.payload["data"].get<std::string>());
      }
    }
    return data;
  }

  fs::path root_;
  test_support::EnvGuard env_;
  // Built once per fixture. The host records every event that the commands emit.
  const bridge::Dispatcher dispatcher_ = build_dispatcher();
  RecordingHost host_;
};

TEST_F(ExternalCliTest, StreamsCleanedLinesThenCompletes) {
  // Echoes its prompt, then prints colour, a tab, CRLF, a line of invalid
  // UTF-8, a line on standard error, and a last line without a line feed.
  fake("codex",
       "cat\n"
       "printf '\\033[1;32mgreen\\033[0m\\tdone\\r\\n'\n"
       "printf 'bad \\377 line\\n'\n"
       "printf 'warning\\n' >&2\n"
       "printf 'last'\n");
  auto answer = call("codex_exec_stream", {{"prompt", "héllo\nworld\n"}, {"runId", "r-1"}});
  ASSERT_TRUE(answer.ok) << answer.error;
  const Events events = host_.events_so_far();
  // Each line is streamed separately. The escape codes and the tab are gone, CRLF ends as a line
  // feed, and the line with the invalid byte is not streamed. The stderr line is not among these
  // data, and the unterminated last line gains a line feed.
  EXPECT_EQ(stream_data(events, "codex-stream"),
            (std::vector<std::string>{"héllo\n", "world\n", "greendone\n", "last\n"}));
  ASSERT_FALSE(events.empty());
  const auto& completion = events.back();
  EXPECT_EQ(completion.name, "codex-complete");
  EXPECT_EQ(completion.payload["ok"], true);
  EXPECT_EQ(completion.payload["runId"], "r-1");
  // Both streams are collected; the order between them is not fixed.
  const std::string output = completion.payload["output"];
  for (const char* line : {"héllo\n", "world\n", "greendone\n", "last\n", "warning\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line;
  }
  // The line with the invalid byte is missing from the collected output too, not repaired.
  EXPECT_EQ(output.find("bad"), std::string::npos);
  // Members in alphabetical order, as the page receives them.
  EXPECT_EQ(events.front().payload.dump(),
            R"({"channel":"stdout","data":"héllo\n","runId":"r-1"})");
  // A finished run no longer appears in the host's process registry.
  EXPECT_FALSE(host_.state().processes().contains("r-1"));
}

TEST_F(ExternalCliTest, ArgumentsArriveWholeAndWorkingDirectoryFollowsTheRules) {
  const fs::path args_file = file("args");
  fake("claude", R"(for a in "$@"; do printf '[%s]\n' "$a"; done > ')" + args_file.string() +
                     "'\npwd > '" + file("pwd").string() + "'\n");
  // The config value holds quotes, a command separator and a substitution. It must reach the CLI
  // as one argument and create no file.
  const std::string hostile = "it's \"quoted\"; touch " + file("pwned").string() + " $(id)";
  auto answer = call("claude_exec_stream", {{"prompt", ""},
                                            {"runId", "r"},
                                            {"cwd", root_.string()},
                                            {"model", "m 1"},
                                            {"config", {{"k", hostile}}}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(read(args_file),
            "[exec]\n[--skip-git-repo-check]\n[--model]\n[m 1]\n[-c]\n[k=" + hostile + "]\n");
  EXPECT_FALSE(fs::exists(file("pwned")));
  // A valid directory becomes the CLI's working directory, compared after canonical resolution of
  // root_.
  EXPECT_EQ(read(file("pwd")), fs::canonical(root_).string() + "\n");

  // A file or a missing directory as cwd: the run keeps the app's folder.
  for (const fs::path& cwd : {args_file, root_ / "missing"}) {
    answer = call("claude_exec_stream", {{"prompt", ""}, {"runId", "r"}, {"cwd", cwd.string()}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(read(file("pwd")), fs::current_path().string() + "\n") << cwd;
  }
}

TEST_F(ExternalCliTest, FailuresCompleteWithTheCollectedText) {
  fake("codex", "echo 'no luck' >&2\nexit 3\n");
  auto answer = call("codex_exec_stream", {{"prompt", "x"}, {"runId", "r"}});
  // A non-zero exit answers the call with a generic command error. The single completion event
  // carries what the CLI wrote, here its standard error.
  EXPECT_EQ(answer.error, "Command failed: codex exec failed");
  Events events = host_.events_so_far();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].payload, json({{"error", "no luck\n"}, {"ok", false}, {"runId", "r"}}));

  // A CLI that the login shell cannot find: the shell's own message.
  fs::remove(bin() / "codex");
  // Clearing the first run's events lets the size check below see only the second run's
  // completion.
  host_.events.clear();
  answer = call("codex_exec_stream", {{"prompt", "x"}, {"runId", "r2"}});
  EXPECT_EQ(answer.error, "Command failed: codex exec failed");
  events = host_.events_so_far();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].payload["ok"], false);
  // The exact wording belongs to the shell, so only the CLI name is looked for.
  EXPECT_NE(events[0].payload["error"].get<std::string>().find("codex"), std::string::npos);
}

TEST_F(ExternalCliTest, CancelKillsTheRunAndEverythingItStarted) {
  const fs::path pid_file = file("child.pid");
  // Starts a child that would keep the output pipe open for half a minute.
  fake("codex",
       "sleep 30 &\necho $! > '" + pid_file.string() + "'\necho started\nsleep 30\necho never\n");
  bridge::Answer run_answer = bridge::Answer::failure("not answered");
  // Dispatched directly so the run is still in flight when cancel is sent; the callback stores its
  // eventual answer.
  ASSERT_TRUE(dispatcher_.dispatch("codex_exec_stream", {{"prompt", ""}, {"runId", "c-1"}}, host_,
                                   [&](bridge::Answer a) { run_answer = std::move(a); }));
  // The first streamed line shows that the script is running and has already started its child.
  ASSERT_TRUE(host_.wait_for_events([](const Events& e) { return !e.empty(); }));

  // Either CLI's cancel stops it: there is one registry.
  auto cancelled = host_.call(dispatcher_, "claude_cancel", {{"runId", "c-1"}});
  EXPECT_TRUE(cancelled.ok) << cancelled.error;
  const auto start = std::chrono::steady_clock::now();
  // The sleeps would take thirty seconds, so finishing in under five shows the cancel ended the
  // run rather than waiting for the pipe to close.
  host_.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run_answer.error, "Command failed: codex exec failed");
  const Events events = host_.events_so_far();
  // One stream event for started, then the failing completion; never is not printed.
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[1].payload, json({{"error", "started\n"}, {"ok", false}, {"runId", "c-1"}}));

  // The child closes its end of the pipe a moment before it is gone from /proc.
  const pid_t child = std::stoi(read(pid_file));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (is_running(child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(is_running(child)) << "the CLI's child outlived the cancel";

  // A cancelled run leaves the registry, so a second cancel finds nothing.
  auto again = call("codex_cancel", {{"runId", "c-1"}});
  EXPECT_EQ(again.error, "Process not found for run_id: c-1");
}

TEST_F(ExternalCliTest, ConcurrentRunsKeepTheirOwnEvents) {
  // Each fake reads its own prompt line, then echoes it twice with a pause between, so the two
  // runs overlap in time.
  fake("codex", "read line\necho \"$line\"\nsleep 0.3\necho \"$line again\"\n");
  std::vector<bridge::Answer> answers(2, bridge::Answer::failure("not answered"));
  for (int i = 0; i < 2; ++i) {
    const std::string id = "run-" + std::to_string(i);
    dispatcher_.dispatch("codex_exec_stream", {{"prompt", id + "\n"}, {"runId", id}}, host_,
                         [&answers, i](bridge::Answer a) { answers[i] = std::move(a); });
  }
  host_.join();
  EXPECT_TRUE(answers[0].ok && answers[1].ok);
  for (int i = 0; i < 2; ++i) {
    const std::string id = "run-" + std::to_string(i);
    std::vector<std::string> data;
    bool completed_last = false;
    for (const auto& event : host_.events_so_far()) {
      // Events are matched by runId. completed_last ends true only if this run's completion came
      // after all of its stream events.
      if (event.payload["runId"] == id) {
        completed_last = event.name == "codex-complete";
        if (!completed_last) {
          data.push_back(event.payload["data"]);
        }
      }
    }
    EXPECT_EQ(data, (std::vector<std::string>{id + "\n", id + " again\n"}));
    EXPECT_TRUE(completed_last);
  }
}

TEST_F(ExternalCliTest, LoginStartsTheResolvedCliDirectlyAndCannotBeCancelled) {
  const fs::path direct = root_ / "direct" / "codex";
  fake("codex", "echo \"$0 $*\"\necho 'Open https://example.test/device'\nsleep 0.5\n",
       direct.parent_path());
  // CODEX_BIN points at a script outside bin. Output naming that path shows the resolved binary
  // was started directly rather than looked up by the login shell.
  env_.set("CODEX_BIN", direct.string());
  bridge::Answer answer = bridge::Answer::failure("not answered");
  dispatcher_.dispatch("codex_login_stream", {{"runId", "login-1"}}, host_,
                       [&](bridge::Answer a) { answer = std::move(a); });
  ASSERT_TRUE(host_.wait_for_events([](const Events& e) { return !e.empty(); }));
  // A login run is not in the cancel registry, so cancelling it while it runs finds nothing.
  EXPECT_EQ(call("codex_cancel", {{"runId", "login-1"}}).error,
            "Process not found for run_id: login-1");
  host_.join();
  EXPECT_TRUE(answer.ok) << answer.error;
  // $0 is the script's own path, and $* shows that login is the only argument.
  EXPECT_EQ(stream_data(host_.events_so_far(), "codex-stream"),
            (std::vector<std::string>{direct.string() + " login\n",
                                      "Open https://example.test/device\n"}));
}

TEST_F(ExternalCliTest, LoginFallsBackToTheLoginShell) {
  // Nowhere to be found: the shell runs "claude login" and fails.
  auto answer = call("claude_login_stream", {{"runId", "l"}});
  EXPECT_EQ(answer.error, "Command failed: claude login failed");
  const Events events = host_.events_so_far();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].name, "claude-complete");
  EXPECT_EQ(events[0].payload["ok"], false);
}

TEST_F(ExternalCliTest, BinaryResolutionOrder) {
  // Only the login shell's search path knows this one.
  fake("codex", "exit 0\n");
  // With no override and no app-owned copy, the path found through the login shell's PATH is
  // returned.
  EXPECT_EQ(core::resolve_binary_path("codex"), (bin() / "codex").string());

  // A copy under the home's app-owned bin directory takes precedence over the search path.
  const fs::path own = home() / ".local/share/Quillary/bin/codex";
  fake("codex", "exit 0\n", own.parent_path());
  EXPECT_EQ(core::resolve_binary_path("codex"), own.string());

  // An override naming a missing file is ignored, and resolution falls through to the app-owned
  // copy.
  env_.set("CODEX_BIN", (root_ / "missing").string());
  EXPECT_EQ(core::resolve_binary_path("codex"), own.string());
  const fs::path override_path = root_ / "override" / "codex";
  fake("codex", "exit 0\n", override_path.parent_path());
  env_.set("CODEX_BIN", override_path.string());
  // An override naming an existing file takes precedence over both other sources.
  EXPECT_EQ(core::resolve_binary_path("codex"), override_path.string());

  // A name found nowhere gives nullopt.
  EXPECT_EQ(core::resolve_binary_path("quillary-no-such-cli"), std::nullopt);
}

}  // namespace
}  // namespace quillary::commands
