/*
 * Checks the text each AppError variant produces, that I/O errors keep their errno, and that
 * Result holds either a value or an error.
 */
#include "error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace quillary {
namespace {

TEST(AppErrorTest, MessagesFollowEachVariantsFormat) {
  struct Case {
    AppError error;
    std::string message;
  };
  // I/O variants render the system's description followed by the errno in parentheses. io_message
  // passes its text through as given, and the other variants prefix a fixed label.
  const Case cases[] = {
      {AppError::io(ENOENT), "No such file or directory (os error 2)"},
      {AppError::io(EISDIR), "Is a directory (os error 21)"},
      {AppError::io(EACCES), "Permission denied (os error 13)"},
      {AppError::io_message("failed to write whole buffer"), "failed to write whole buffer"},
      {AppError::shell("menu could not be installed"),
       "Window shell error: menu could not be installed"},
      {AppError::command("codex exited"), "Command failed: codex exited"},
      {AppError::process_not_found("run-1"), "Process not found for run_id: run-1"},
      {AppError::config("HOME not set"), "Configuration error: HOME not set"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(AppErrorTest, OsErrorKeepsItsNumber) {
  EXPECT_EQ(AppError::io(ENOSPC).os_error(), ENOSPC);
  EXPECT_EQ(AppError::io(ENOSPC).kind(), AppError::Kind::Io);
  // Only errors built from an errno carry one; a config error reports none.
  EXPECT_FALSE(AppError::config("x").os_error().has_value());
}

TEST(AppErrorTest, ResultHoldsValueOrError) {
  Result<int> good = 7;
  Result<int> bad = AppError::command("no");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "Command failed: no");
  // A default-constructed Result<void> counts as success.
  Result<void> done;
  EXPECT_TRUE(done.ok());
}

}  // namespace
}  // namespace quillary
