/*
 * Runs the probe binary at QUILLARY_PROBE_PATH as a child process and checks its line protocol:
 * each stdin line is a JSON request, and stdout gets one JSON answer per request with the same id,
 * plus event lines. run_probe feeds a whole script through files and a shell, while ProbeProcess
 * talks to a live probe over pipes so a test can send, read and cancel in turn. The last test puts
 * a fake codex on PATH through profile files under a temporary HOME.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/process_manager.hpp"
#include "env_guard.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Feeds the real probe binary a script of request lines and returns every
// line it printed, parsed.
std::vector<json> run_probe(const std::string& input, int* status = nullptr) {
  // ctest runs tests in parallel: each gets its own files.
  fs::path dir =
      fs::path(::testing::TempDir()) /
      ("probe-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::create_directories(dir);
  std::ofstream(dir / "in.jsonl") << input;
  // The shell redirects in.jsonl into the probe's stdin and its stdout into out.jsonl.
  std::string command = std::string(QUILLARY_PROBE_PATH) + " < " + (dir / "in.jsonl").string() +
                        " > " + (dir / "out.jsonl").string();
  // rc is std::system's raw status, 0 when the probe exits normally with status 0.
  int rc = std::system(command.c_str());
  if (status != nullptr) {
    *status = rc;
  }
  std::vector<json> lines;
  std::ifstream out(dir / "out.jsonl");
  for (std::string line; std::getline(out, line);) {
    // Every output line must be JSON; json::parse throws otherwise and fails the test.
    lines.push_back(json::parse(line));
  }
  return lines;
}

TEST(ProbeTest, AnswersFileCommandsWithTheirExactResults) {
  fs::path dir = fs::path(::testing::TempDir()) / "probe-files";
  // Clearing first means read_file cannot find a file left by an earlier run.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string file = (dir / "a.txt").string();
  // Ids of any JSON type, whether number, string or object, are echoed unchanged in the answers.
  json requests = json::array({
      {{"id", 1}, {"cmd", "write_file"}, {"args", {{"path", file}, {"content", "h\u00e9llo\r\n"}}}},
      {{"id", "two"}, {"cmd", "read_file"}, {"args", {{"path", file}}}},
      {{"id", 3}, {"cmd", "read_file"}, {"args", {{"path", (dir / "missing").string()}}}},
      {{"id", 4}, {"cmd", "startup_paths"}},
      {{"id", {{"nested", true}}}, {"cmd", "read_file"}, {"args", {{"path", 7}}}},
  });
  std::string input;
  for (const auto& r : requests) {
    input += r.dump() + "\n";
  }
  int status = -1;
  auto lines = run_probe(input, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 5U);
  // write_file answers null, and the content, CR LF included, reads back byte for byte.
  EXPECT_EQ(lines[0], json({{"id", 1}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(lines[1], json({{"id", "two"}, {"ok", true}, {"value", "h\u00e9llo\r\n"}}));
  EXPECT_EQ(lines[2],
            json({{"id", 3}, {"ok", false}, {"error", "No such file or directory (os error 2)"}}));
  EXPECT_EQ(lines[3], json({{"id", 4}, {"ok", true}, {"value", json::array()}}));
  EXPECT_EQ(lines[4]["id"], json({{"nested", true}}));
  // Argument type errors name both the argument and the command.
  EXPECT_EQ(lines[4]["error"],
            "Invalid argument 'path' for command 'read_file': expected a string, found number");
}

TEST(ProbeTest, BadLinesUnknownCommandsAndWindowCommands) {
  auto lines = run_probe(
      "not json\n"
      "[1, 2]\n"
      "\n"
      "{\"id\": 5}\n"
      "{\"id\": 6, \"cmd\": \"Read_File\", \"args\": {}}\n"
      "{\"id\": 7, \"cmd\": \"quit_app\"}\n");
  // The blank line gets no answer, so six input lines give five output lines.
  ASSERT_EQ(lines.size(), 5U);
  // Without a parsed object there is no id to echo, so id is null.
  EXPECT_EQ(lines[0],
            json({{"id", nullptr}, {"ok", false}, {"error", "request is not valid JSON"}}));
  EXPECT_EQ(lines[1],
            json({{"id", nullptr}, {"ok", false}, {"error", "request must be a JSON object"}}));
  EXPECT_EQ(lines[2], json({{"id", 5}, {"ok", false}, {"error", "request has no \"cmd\" string"}}));
  // Command names are case-sensitive.
  EXPECT_EQ(lines[3], json({{"id", 6}, {"ok", false}, {"error", "Command Read_File not found"}}));
  EXPECT_EQ(lines[4]["id"], 7);
  EXPECT_EQ(lines[4]["ok"], false);
  // Commands that need a window reach the probe's host methods and fail there.
  EXPECT_EQ(lines[4]["error"],
            "Window shell error: quit_app needs the application window; the headless probe has "
            "none");
}

}  // namespace

namespace quillary {
namespace {

// Talks to a running probe line by line.
class ProbeProcess {
 public:
  // HOME and ZDOTDIR are set through env_ before the spawn and stay set while the object lives.
  explicit ProbeProcess(const fs::path& home) {
    env_.set("HOME", home.string());
    env_.set("ZDOTDIR", home.string());
    core::SpawnOptions options;
    options.argv = {QUILLARY_PROBE_PATH};
    auto started = core::spawn_process(options);
    EXPECT_TRUE(started.ok());
    process_ = std::move(started).value();
    in_ = process_->take_stdin();
    // Wrapping the stdout descriptor in a FILE lets next() read whole lines with getline.
    out_ = ::fdopen(process_->take_stdout(), "r");
  }
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;
  ~ProbeProcess() {
    // Closing stdin first lets the probe see end of input before the wait.
    close_input();
    if (out_ != nullptr) {
      (void)::fclose(out_);
    }
    (void)core::wait_for_exit(*process_);
  }

  void send(const json& request) const {
    const std::string line = request.dump() + "\n";
    ASSERT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  void close_input() {
    // in_ is -1 once closed, so exit_status and the destructor can both call this.
    if (in_ >= 0) {
      ::close(in_);
      in_ = -1;
    }
  }
  // The next output line, or null at the end.
  json next() {
    char* line = nullptr;
    std::size_t size = 0;
    // getline allocates the buffer and returns -1 at end of stream, which yields a null json.
    ssize_t n = ::getline(&line, &size, out_);
    json value = n > 0 ? json::parse(std::string(line, static_cast<std::size_t>(n))) : json();
    std::free(line);  // NOLINT(cppcoreguidelines-no-malloc)
    return value;
  }
  int exit_status() {
    close_input();
    auto status = core::wait_for_exit(*process_);
    return status.ok() ? status.value() : -1;
  }

 private:
  test_support::EnvGuard env_;
  std::shared_ptr<core::ProcessHandle> process_;
  int in_ = -1;
  FILE* out_ = nullptr;
};

TEST(ProbeTest, RunsAFakeCliWithStreamingAndCancellation) {
  const fs::path root =
      fs::path(::testing::TempDir()) / ("probe-cli-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  for (const char* profile : {".bash_profile", ".profile", ".zprofile"}) {
    // Each profile a login shell may read puts the fake bin directory first on PATH.
    std::ofstream(root / profile) << "export PATH=\"" << (root / "bin").string() << ":$PATH\"\n";
  }
  // The fake codex echoes its stdin, prints waiting and then sleeps, so the run only ends early by
  // cancellation.
  std::ofstream(root / "bin" / "codex") << "#!/bin/sh\ncat\nprintf 'waiting\\n'\nsleep 30\n";
  fs::permissions(root / "bin" / "codex", fs::perms::owner_all);

  ProbeProcess probe(root);
  probe.send({{"id", 1},
              {"cmd", "codex_exec_stream"},
              {"args", {{"prompt", "\x1b[31mred\x1b[0m\n"}, {"runId", "p-1"}}}});
  // The prompt reaches codex on stdin, and the escape sequences are removed from the streamed
  // stdout chunk.
  EXPECT_EQ(probe.next(),
            json({{"event", "codex-stream"},
                  {"payload", {{"channel", "stdout"}, {"data", "red\n"}, {"runId", "p-1"}}}}));
  EXPECT_EQ(probe.next()["payload"]["data"], "waiting\n");
  probe.send({{"id", 2}, {"cmd", "codex_cancel"}, {"args", {{"runId", "p-1"}}}});
  // With stdin closed, output ends after the last answer.
  probe.close_input();
  // The cancel's answer and the run's completion race; both come before
  // the run's own answer.
  std::vector<json> next_two = {probe.next(), probe.next()};
  EXPECT_THAT(
      next_two,
      ::testing::UnorderedElementsAre(
          json({{"id", 2}, {"ok", true}, {"value", nullptr}}),
          json({{"event", "codex-complete"},
                {"payload", {{"error", "red\nwaiting\n"}, {"ok", false}, {"runId", "p-1"}}}})));
  // The run's own answer comes last and reports the failure.
  EXPECT_EQ(probe.next(),
            json({{"id", 1}, {"ok", false}, {"error", "Command failed: codex exec failed"}}));
  EXPECT_TRUE(probe.next().is_null());
  EXPECT_EQ(probe.exit_status(), 0);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quillary
