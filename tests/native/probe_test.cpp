#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
  std::string command = std::string(QUILLARY_PROBE_PATH) + " < " + (dir / "in.jsonl").string() +
                        " > " + (dir / "out.jsonl").string();
  int rc = std::system(command.c_str());
  if (status != nullptr) {
    *status = rc;
  }
  std::vector<json> lines;
  std::ifstream out(dir / "out.jsonl");
  for (std::string line; std::getline(out, line);) {
    lines.push_back(json::parse(line));
  }
  return lines;
}

TEST(ProbeTest, AnswersFileCommandsWithTheirExactResults) {
  fs::path dir = fs::path(::testing::TempDir()) / "probe-files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string file = (dir / "a.txt").string();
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
  EXPECT_EQ(lines[0], json({{"id", 1}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(lines[1], json({{"id", "two"}, {"ok", true}, {"value", "h\u00e9llo\r\n"}}));
  EXPECT_EQ(lines[2],
            json({{"id", 3}, {"ok", false}, {"error", "No such file or directory (os error 2)"}}));
  EXPECT_EQ(lines[3], json({{"id", 4}, {"ok", true}, {"value", json::array()}}));
  EXPECT_EQ(lines[4]["id"], json({{"nested", true}}));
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
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[0],
            json({{"id", nullptr}, {"ok", false}, {"error", "request is not valid JSON"}}));
  EXPECT_EQ(lines[1],
            json({{"id", nullptr}, {"ok", false}, {"error", "request must be a JSON object"}}));
  EXPECT_EQ(lines[2], json({{"id", 5}, {"ok", false}, {"error", "request has no \"cmd\" string"}}));
  EXPECT_EQ(lines[3], json({{"id", 6}, {"ok", false}, {"error", "Command Read_File not found"}}));
  EXPECT_EQ(lines[4]["id"], 7);
  EXPECT_EQ(lines[4]["ok"], false);
  EXPECT_EQ(lines[4]["error"],
            "Window shell error: quit_app needs the application window; the headless probe has "
            "none");
}

}  // namespace
