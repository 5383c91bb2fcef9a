/*
 * Tests the config module. value_is_literal decides whether a value may be written bare,
 * assignment_line renders one key = value line, codex_config_set rewrites or prepends that line in
 * config.toml, and codex_config_path resolves and creates the config folder from CODEX_HOME or
 * HOME. The fixture points both variables into a fresh temporary root for each test. The last test
 * drives the same functions through a Dispatcher via register_config_commands and a RecordingHost.
 */
#include "config.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/dispatcher.hpp"
#include "env_guard.hpp"
#include "test_host.hpp"

namespace quillary::config {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test_support::EnvGuard;

// Reads the file as raw bytes, so CRLF line ends and invalid UTF-8 compare exactly. A missing file
// reads as empty.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  // A truncating binary write lets each case control every byte, including line ends.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ConfigTest, ValueIsLiteral) {
  struct Case {
    const char* value;
    bool literal;
  };
  // Surrounding whitespace, including no-break and ideographic spaces, is ignored. Booleans and
  // inf/nan words match in any case. Integers must fit in signed 64 bits: 9223372036854775807
  // passes and 9223372036854775808 fails, though adding ".0" makes it a float. Underscores, hex,
  // bare signs and incomplete exponents fail. A bracketed or quoted value passes only when its
  // first and last characters pair up, so "[abc" fails while a lone quote passes.
  const Case cases[] = {
      {"true", true},
      {"TRUE", true},
      {"False", true},
      {"truex", false},
      {"42", true},
      {"-7", true},
      {"+0", true},
      {"007", true},
      {"9223372036854775807", true},
      {"-9223372036854775808", true},
      {"9223372036854775808", false},
      {"-9223372036854775809", false},
      {"9223372036854775808.0", true},
      {"00000000000000000000000001", true},
      {"+", false},
      {"-", false},
      {"1.5e3", true},
      {"-2.5E-3", true},
      {"5.", true},
      {".5", true},
      {"1e+10", true},
      {".", false},
      {"1e", false},
      {"1e+", false},
      {"e5", false},
      {"1.2.3", false},
      {"-inf", true},
      {"NaN", true},
      {"infinity", true},
      {"+Infinity", true},
      {"infinit", false},
      {"[1, 2]", true},
      {"{a = 1}", true},
      {"\"x\"", true},
      {"'x'", true},
      {"'", true},
      {"\"", true},
      {"\"x'", false},
      {"[abc", false},
      {"[", false},
      {"hello", false},
      {"gpt-5", false},
      {"1_000", false},
      {"0x1F", false},
      {"", false},
      {"   ", false},
      {"  3  ", true},
      {"\t\n-1.5\r\n", true},
      {"\u00a03\u3000", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_is_literal(c.value), c.literal) << '"' << c.value << '"';
  }
}

TEST(ConfigTest, AssignmentLineQuotesAndEscapes) {
  struct Case {
    std::string value;
    std::string line;
  };
  const Case cases[] = {
      {"high", "k = \"high\"\n"},
      {" 3 ", "k = 3\n"},
      {" [1, 2]\t", "k = [1, 2]\n"},
      {" 'raw' ", "k = 'raw'\n"},
      {" hi ", "k = \" hi \"\n"},
      {"", "k = \"\"\n"},
      {R"(say "hi" C:\dir)", R"(k = "say \"hi\" C:\\dir")"
                             "\n"},
      {"a\nb\r\tc\bd\fe", "k = \"a\\nb\\r\tc\\bd\\fe\"\n"},
      {std::string("\x01\x1b\x1f\x7f\0", 5), "k = \"\\u0001\\u001B\\u001F\\u007F\\u0000\"\n"},
      {"caf\u00e9 \u0085 \U0001F642", "k = \"caf\u00e9 \u0085 \U0001F642\"\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(assignment_line("k", c.value), c.line) << testing::PrintToString(c.value);
  }
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    env_.set("CODEX_HOME", root_ + "/codex");
    env_.set("HOME", root_ + "/home");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  [[nodiscard]] std::string config() const { return root_ + "/codex/config.toml"; }

  EnvGuard env_;
  std::string root_;
};

TEST_F(ConfigFileTest, SetRewritesMatchingLinesOrPrependsOne) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    std::string key;
    std::string value;
    std::string after;
  };
  // Every line whose key matches exactly is rewritten, at top level and under tables alike. A
  // rewrite ends every line with LF and adds a final newline, though a lone CR stays. With no
  // match, the new line is prepended and the rest is left byte for byte, CRLF included. Longer
  // keys, dotted keys, comments, a bare "model" and text inside another value do not match.
  const Case cases[] = {
      {"missing file", std::nullopt, "model_reasoning_effort", "high",
       "model_reasoning_effort = \"high\"\n"},
      {"empty file", "", "k", "v", "k = \"v\"\n"},
      {"line 3 of 5", "a = 1\nb = \"two\"  \nmodel = \"o3\"\n# note\nd = [4]\n", "model", "gpt-5",
       "a = 1\nb = \"two\"  \nmodel = \"gpt-5\"\n# note\nd = [4]\n"},
      {"CRLF file with a match", "a = 1\r\nb = 2\r\nmodel = \"o3\"\r\nc = 3\r\n", "model", "o4",
       "a = 1\nb = 2\nmodel = \"o4\"\nc = 3\n"},
      {"last line without newline", "a = 1\nmodel = 1", "model", "2", "a = 1\nmodel = 2\n"},
      {"lone CR stays", "model = 1\nb\r\rc\r", "model", "2", "model = 2\nb\r\rc\r\n"},
      {"top level and under a table", "model = \"a\"\n[profiles.fast]\nmodel = \"b\"\n", "model",
       "c", "model = \"c\"\n[profiles.fast]\nmodel = \"c\"\n"},
      {"spacing around the key", "  model\t =1\n\u00a0model= 2 # old\nmodel==3\n", "model", "true",
       "model = true\nmodel = true\nmodel = true\n"},
      {"header first, no line for the key", "[mcp_servers.x]\r\ncommand = \"npx\"\r\n", "model",
       "o3", "model = \"o3\"\n[mcp_servers.x]\r\ncommand = \"npx\"\r\n"},
      {"longer keys are other keys", "model_provider = \"openai\"\nmodel.name = \"x\"\n", "model",
       "o3", "model = \"o3\"\nmodel_provider = \"openai\"\nmodel.name = \"x\"\n"},
      {"comments and near misses", "# model = \"old\"\nmodel\nmodel 2 = 1\nx = \"model = 1\"",
       "model", "o3", "model = \"o3\"\n# model = \"old\"\nmodel\nmodel 2 = 1\nx = \"model = 1\""},
      {"quoted value", "k = 1\n", "k", "line1\nsaid \"hi\" \\o/",
       "k = \"line1\\nsaid \\\"hi\\\" \\\\o/\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Each case starts with the codex folder removed, so the missing-file case also checks that
    // setting creates the folder.
    fs::remove_all(root_ + "/codex", ec);
    if (c.before) {
      fs::create_directories(root_ + "/codex");
      write_bytes(config(), *c.before);
    }
    auto set = codex_config_set(c.key, c.value);
    ASSERT_TRUE(set.ok()) << set.error().message();
    EXPECT_EQ(read_bytes(config()), c.after);
  }
}

TEST_F(ConfigFileTest, UnusableFilesAreLeftAlone) {
  fs::create_directories(root_ + "/codex");
  // A lone 0xE9 byte makes the file invalid UTF-8. Setting must then fail with a Config error and
  // leave the bytes as they were.
  const std::string invalid = "model = \"o3\"\n# caf\xe9\n";
  write_bytes(config(), invalid);
  auto set = codex_config_set("model", "o4");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().kind(), AppError::Kind::Config);
  EXPECT_EQ(set.error().message(),
            "Configuration error: config.toml is not valid UTF-8 text; it was left unchanged");
  EXPECT_EQ(read_bytes(config()), invalid);

  fs::remove(config());
  // A directory at the config path fails with the system's error text rather than a Config error.
  fs::create_directory(config());
  set = codex_config_set("model", "o4");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().message(), "Is a directory (os error 21)");
}

TEST_F(ConfigFileTest, HomeDirectoryFromTheEnvironment) {
  struct Case {
    std::optional<std::string> codex_home;
    std::optional<std::string> home;
    std::string dir;  // where config.toml is answered and the folder created
  };
  // Trailing slashes are dropped. An empty CODEX_HOME, or one whose bytes are not valid UTF-8,
  // falls back to HOME/.codex. The folder is created but config.toml is not.
  const Case cases[] = {
      {root_ + "/a/b/c", root_ + "/home", root_ + "/a/b/c"},
      {root_ + "/d/", std::nullopt, root_ + "/d"},
      {"", root_ + "/home", root_ + "/home/.codex"},
      {root_ + "/bad\xff", root_ + "/home", root_ + "/home/.codex"},
      {std::nullopt, root_ + "/h2/", root_ + "/h2/.codex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codex_home.value_or("<unset>") + " | " + c.home.value_or("<unset>"));
    env_.set("CODEX_HOME", c.codex_home);
    env_.set("HOME", c.home);
    auto path = codex_config_path();
    ASSERT_TRUE(path.ok()) << path.error().message();
    EXPECT_EQ(path.value(), c.dir + "/config.toml");
    EXPECT_TRUE(fs::is_directory(c.dir));
    EXPECT_FALSE(fs::exists(path.value()));
  }

  // The folder is made with the bytes given; the page gets text.
  env_.set("CODEX_HOME", std::nullopt);
  // The returned path shows the invalid byte as U+FFFD, while the folder on disk keeps the raw
  // byte.
  env_.set("HOME", root_ + "/h\xff");
  auto path = codex_config_path();
  ASSERT_TRUE(path.ok()) << path.error().message();
  EXPECT_EQ(path.value(), root_ + "/h\uFFFD/.codex/config.toml");
  EXPECT_TRUE(fs::is_directory(root_ + "/h\xff/.codex"));

  // A file where a folder must go is the system's error.
  write_bytes(root_ + "/file", "x");
  // sub cannot be created under a regular file, so the call fails with the system's
  // not-a-directory error.
  env_.set("CODEX_HOME", root_ + "/file/sub");
  path = codex_config_path();
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error().message(), "Not a directory (os error 20)");
}

TEST_F(ConfigFileTest, Commands) {
  bridge::Dispatcher dispatcher;
  register_config_commands(dispatcher);
  test_support::RecordingHost host;

  auto answer = host.call(dispatcher, "codex_config_path", json::object());
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, config());

  // A successful set answers with null.
  answer = host.call(dispatcher, "codex_config_set", {{"key", "model"}, {"value", "o3"}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(read_bytes(config()), "model = \"o3\"\n");

  answer = host.call(dispatcher, "codex_config_set", {{"value", "o3"}});
  EXPECT_EQ(answer.error,
            "Invalid argument 'key' for command 'codex_config_set': missing required string");
  answer = host.call(dispatcher, "codex_config_set", {{"key", "model"}, {"value", 3}});
  EXPECT_EQ(answer.error,
            "Invalid argument 'value' for command 'codex_config_set': expected a string, found "
            "number");
  // Both rejected calls left the file exactly as the first set wrote it.
  EXPECT_EQ(read_bytes(config()), "model = \"o3\"\n");

  env_.set("CODEX_HOME", std::nullopt);
  env_.set("HOME", std::nullopt);
  answer = host.call(dispatcher, "codex_config_path", json::object());
  EXPECT_FALSE(answer.ok);
  // With neither variable set, both commands fail with the same Config message.
  EXPECT_EQ(answer.error, "Configuration error: HOME not set");
  answer = host.call(dispatcher, "codex_config_set", {{"key", "model"}, {"value", "o4"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "Configuration error: HOME not set");
}

}  // namespace
}  // namespace quillary::config
