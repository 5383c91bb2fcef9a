/*
 * Tests home_dir, data_dir and ensure_drafts_dir against HOME and XDG_DATA_HOME values set per
 * case through EnvGuard, with the password database's home as the expected fallback when HOME is
 * empty or unset. The drafts tests get a fresh temporary root in SetUp, point the variables into
 * it, and remove the whole tree in TearDown.
 */
#include "app_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "env_guard.hpp"

namespace quillary {
namespace {

namespace fs = std::filesystem;

using test_support::EnvGuard;

// Looks up the current user's home in the password database and gives an empty string when there
// is no entry. The test asserts it is non-empty because the HOME-less cases expect this value.
std::string user_database_home() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_dir : "";
}

TEST(AppPathsTest, HomeAndDataFolderFromTheEnvironment) {
  const std::string db_home = user_database_home();
  ASSERT_FALSE(db_home.empty());
  const std::string id = kApplicationId;
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> xdg;
    std::string expected_home;
    std::string expected_data;
  };
  // A nullopt field means the variable is unset. HOME "/home/ann/" keeps its trailing slash in
  // home_dir, yet data_dir has no doubled slash. XDG "/srv/data/" loses its slash. An empty or
  // relative XDG value falls back to HOME. An empty HOME uses the database home, while an absolute
  // XDG value still wins over it.
  const Case cases[] = {
      {"/home/ann", std::nullopt, "/home/ann", "/home/ann/.local/share/" + id},
      {"/home/ann/", std::nullopt, "/home/ann/", "/home/ann/.local/share/" + id},
      {"/home/ann", "/srv/data", "/home/ann", "/srv/data/" + id},
      {"/home/ann", "/srv/data/", "/home/ann", "/srv/data/" + id},
      {"/home/ann", "", "/home/ann", "/home/ann/.local/share/" + id},
      {"/home/ann", "relative/data", "/home/ann", "/home/ann/.local/share/" + id},
      {"", std::nullopt, db_home, db_home + "/.local/share/" + id},
      {std::nullopt, std::nullopt, db_home, db_home + "/.local/share/" + id},
      {"", "/srv/data", db_home, "/srv/data/" + id},
  };
  for (const auto& c : cases) {
    EnvGuard env;
    env.set("HOME", c.home);
    env.set("XDG_DATA_HOME", c.xdg);
    // Labels each failure with both inputs, so the case that failed can be told apart.
    const std::string label = c.home.value_or("<unset>") + " | " + c.xdg.value_or("<unset>");
    auto home = home_dir();
    ASSERT_TRUE(home.ok()) << label;
    EXPECT_EQ(home.value(), c.expected_home) << label;
    auto data = data_dir();
    ASSERT_TRUE(data.ok()) << label;
    EXPECT_EQ(data.value(), c.expected_data) << label;
  }
}

class DraftsDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern holds the created directory's name
    // afterwards.
    std::string pattern = (fs::path(::testing::TempDir()) / "paths-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps teardown from throwing if the root is already gone.
    fs::remove_all(root_, ec);
  }
  std::string root_;
};

TEST_F(DraftsDirTest, CreatedWithParentsAndAgainAfterDeletion) {
  EnvGuard env;
  env.set("XDG_DATA_HOME", root_ + "/not/yet");
  const std::string expected = root_ + "/not/yet/" + kApplicationId + "/drafts";

  // Round 0 must create the missing parents, and round 1 finds the folder already there. Round 1
  // then deletes the tree, so round 2 must create it again.
  for (int round = 0; round < 3; ++round) {
    auto drafts = ensure_drafts_dir();
    ASSERT_TRUE(drafts.ok()) << drafts.error().message();
    EXPECT_EQ(drafts.value(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    if (round == 1) {
      fs::remove_all(root_ + "/not");
    }
  }

  // Under HOME when no data folder is set.
  env.set("XDG_DATA_HOME", std::nullopt);
  // With XDG_DATA_HOME unset, the drafts folder moves under HOME/.local/share/<id>.
  env.set("HOME", root_ + "/home");
  auto drafts = ensure_drafts_dir();
  ASSERT_TRUE(drafts.ok()) << drafts.error().message();
  EXPECT_EQ(drafts.value(), root_ + "/home/.local/share/" + kApplicationId + "/drafts");
  EXPECT_TRUE(fs::is_directory(drafts.value()));
}

TEST_F(DraftsDirTest, FileInTheWayIsAnIoError) {
  EnvGuard env;
  env.set("XDG_DATA_HOME", root_);
  // A regular file sits where the drafts folder must go, so creation has to fail instead of
  // replacing it.
  fs::create_directory(root_ + "/" + kApplicationId);
  std::ofstream(root_ + "/" + kApplicationId + "/drafts") << "not a folder";

  auto drafts = ensure_drafts_dir();
  ASSERT_FALSE(drafts.ok());
  EXPECT_EQ(drafts.error().kind(), AppError::Kind::Io);
  // The message is the system's error text and number, not a wrapped application message.
  EXPECT_EQ(drafts.error().message(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace quillary
