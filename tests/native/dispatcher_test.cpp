/*
 * Tests Dispatcher, both on the full command table from build_dispatcher and on commands added by
 * hand. It checks that names match exactly and that unknown names are neither recognised nor
 * answered. Inline commands must answer on the calling thread before dispatch returns, and Task
 * commands from another thread. A bad argument must stop a command before it writes anything. The
 * RecordingHost supplies the host, and the test calls its join before reading a task's answer.
 */
#include "bridge/dispatcher.hpp"

#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/args.hpp"
#include "commands/registry.hpp"
#include "test_host.hpp"

namespace quillary::bridge {
namespace {

using nlohmann::json;

using ThreadHost = quillary::test_support::RecordingHost;

TEST(DispatcherTest, UnknownNamesAreNotRecognisedAndNotAnswered) {
  const Dispatcher dispatcher = commands::build_dispatcher();
  ThreadHost host;
  // Case, a trailing space and the empty name all fail. dispatch returns false and never calls the
  // answer callback.
  for (const char* name : {"Read_File", "READ_FILE", "read_file ", "nope", ""}) {
    bool answered = false;
    EXPECT_FALSE(dispatcher.dispatch(name, json::object(), host, [&](const Answer& /*answer*/) {
      answered = true;
    })) << name;
    EXPECT_FALSE(answered);
  }
  EXPECT_EQ(unknown_command_message("Read_File"), "Command Read_File not found");
}

TEST(DispatcherTest, RegistersEveryCommand) {
  const Dispatcher dispatcher = commands::build_dispatcher();
  for (const char* name :
       {"read_file", "write_file", "read_dir", "create_new_file", "remove_file", "clear_dir",
        "drafts_dir", "startup_paths", "quit_app", "codex_exec_stream", "claude_exec_stream",
        "codex_login_stream", "claude_login_stream", "codex_cancel", "claude_cancel",
        "codex_config_path", "codex_config_set", "rebuild_menu"}) {
    EXPECT_TRUE(dispatcher.contains(name)) << name;
  }
}

TEST(DispatcherTest, InlineAnswersBeforeReturningAndTaskAnswersFromThePool) {
  Dispatcher dispatcher;
  std::thread::id inline_thread;
  std::thread::id task_thread;
  dispatcher.add("here", RunMode::Inline, [&](const json& args, Host&) {
    inline_thread = std::this_thread::get_id();
    ArgReader in(args, "here");
    auto text = in.string("text");
    // The reader converts to true only when no rejection was recorded, so text is dereferenced
    // only on the success path.
    return in ? Answer::success(*text) : Answer::failure(in.rejection());
  });
  dispatcher.add("there", RunMode::Task, [&](const json&, Host&) {
    task_thread = std::this_thread::get_id();
    return Answer::success(42);
  });

  ThreadHost host;
  std::vector<Answer> answers;
  ASSERT_TRUE(dispatcher.dispatch("here", {{"text", "hi"}}, host,
                                  [&](Answer a) { answers.push_back(std::move(a)); }));
  // Inline answers arrive before dispatch returns, so the count is checked at once without
  // waiting.
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].value, "hi");
  EXPECT_EQ(inline_thread, std::this_thread::get_id());

  ASSERT_TRUE(dispatcher.dispatch("here", {{"text", 5}}, host,
                                  [&](Answer a) { answers.push_back(std::move(a)); }));
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[1].error,
            "Invalid argument 'text' for command 'here': expected a string, found number");

  // The failure placeholder stays if the task body never runs, so the ok check below would catch
  // that.
  Answer task_answer = Answer::failure("not run");
  ASSERT_TRUE(dispatcher.dispatch("there", json::object(), host,
                                  [&](Answer a) { task_answer = std::move(a); }));
  host.join();
  EXPECT_TRUE(task_answer.ok);
  EXPECT_EQ(task_answer.value, 42);
  // A different thread id shows the Task body did not run on the dispatching thread.
  EXPECT_NE(task_thread, std::this_thread::get_id());
}

TEST(DispatcherTest, BadArgumentStopsTheCommandBeforeItTouchesTheDisk) {
  const Dispatcher dispatcher = commands::build_dispatcher();
  ThreadHost host;
  Answer answer;
  const std::string target = ::testing::TempDir() + "/never-written.txt";
  // A null content counts as missing, so write_file must reject the call and the target file must
  // not exist afterwards.
  dispatcher.dispatch("write_file", {{"path", target}, {"content", nullptr}}, host,
                      [&](Answer a) { answer = std::move(a); });
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error,
            "Invalid argument 'content' for command 'write_file': missing required string");
  EXPECT_FALSE(std::ifstream(target).good());
}

}  // namespace
}  // namespace quillary::bridge
