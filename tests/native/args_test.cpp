/*
 * Tests ArgReader, which reads named members of a command's JSON arguments by expected type and
 * records a rejection naming the argument and the command. Cases cover missing, null, wrong-typed
 * and wrongly cased keys, and a top-level array instead of an object. They also cover optional
 * strings and string maps, and check that once one read is rejected, later reads return nothing
 * and keep the first message.
 */
#include "bridge/args.hpp"

#include <gtest/gtest.h>

namespace quillary::bridge {
namespace {

using nlohmann::json;

TEST(ArgReaderTest, RequiredStringRejections) {
  struct Case {
    const char* args;
    const char* rejection;
  };
  // Keys match case-sensitively, so "Path" counts as missing. An explicit null is reported the
  // same as an absent key. A top-level array also reports the argument as missing rather than as a
  // type error.
  const Case cases[] = {
      {R"({})", "Invalid argument 'path' for command 'read_file': missing required string"},
      {R"({"path": null})",
       "Invalid argument 'path' for command 'read_file': missing required string"},
      {R"({"path": 3})",
       "Invalid argument 'path' for command 'read_file': expected a string, found number"},
      {R"({"path": ["a"]})",
       "Invalid argument 'path' for command 'read_file': expected a string, found array"},
      {R"({"Path": "/x"})",
       "Invalid argument 'path' for command 'read_file': missing required string"},
      {R"([])", "Invalid argument 'path' for command 'read_file': missing required string"},
  };
  for (const auto& c : cases) {
    const json in_args = json::parse(c.args);
    ArgReader in(in_args, "read_file");
    EXPECT_FALSE(in.string("path").has_value()) << c.args;
    ASSERT_FALSE(in.ok()) << c.args;
    EXPECT_EQ(in.rejection(), c.rejection) << c.args;
  }
}

TEST(ArgReaderTest, FirstBadArgumentWinsAndLaterOnesAreNotRead) {
  const json in_args = json::parse(R"({"path": 1, "content": 2})");
  ArgReader in(in_args, "write_file");
  // The content read also fails, yet the rejection still names path, so the first rejection is the
  // one kept.
  EXPECT_FALSE(in.string("path"));
  EXPECT_FALSE(in.string("content"));
  EXPECT_EQ(in.rejection(),
            "Invalid argument 'path' for command 'write_file': expected a string, found number");
}

TEST(ArgReaderTest, OptionalStringAndMaps) {
  const json in_args =
      json::parse(R"({"prompt": "p", "cwd": null, "config": {"a": "1", "b": "2"}})");
  ArgReader in(in_args, "codex_exec_stream");
  EXPECT_EQ(in.string("prompt"), "p");
  // An explicit null and an absent key both give nullopt from optional_string without recording a
  // rejection, as the later ok() check confirms.
  EXPECT_FALSE(in.optional_string("cwd").has_value());
  EXPECT_FALSE(in.optional_string("model").has_value());
  auto config = in.optional_string_map("config");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->at("b"), "2");
  EXPECT_TRUE(in.ok());

  const json empty = json::object();
  ArgReader absent(empty, "codex_exec_stream");
  EXPECT_FALSE(absent.optional_string_map("config").has_value());
  EXPECT_TRUE(absent.ok());
  // string_map is the required form, so the same empty object that optional_string_map accepts
  // makes it reject.
  EXPECT_FALSE(absent.string_map("labels").has_value());
  EXPECT_EQ(absent.rejection(),
            "Invalid argument 'labels' for command 'codex_exec_stream': missing required map of "
            "strings");
}

TEST(ArgReaderTest, MapWithNonStringMemberIsRejected) {
  const json in_args = json::parse(R"({"config": {"a": "1", "b": 2}})");
  ArgReader in(in_args, "codex_exec_stream");
  // One non-string member rejects the whole map, and the message names that member.
  EXPECT_FALSE(in.optional_string_map("config").has_value());
  EXPECT_EQ(in.rejection(),
            "Invalid argument 'config' for command 'codex_exec_stream': expected a string for "
            "member 'b', found number");

  const json wrong_type_args = json::parse(R"({"labels": "x"})");
  ArgReader wrong_type(wrong_type_args, "rebuild_menu");
  // A value of the wrong JSON type reports its type, here string, instead of counting as missing.
  EXPECT_FALSE(wrong_type.string_map("labels"));
  EXPECT_EQ(wrong_type.rejection(),
            "Invalid argument 'labels' for command 'rebuild_menu': expected a map of strings, "
            "found string");
}

TEST(ArgReaderTest, OptionalStringOfWrongTypeRejects) {
  const json in_args = json::parse(R"({"cwd": false})");
  ArgReader in(in_args, "codex_exec_stream");
  // The optional form tolerates only absence or null. A present value of another type rejects just
  // as the required form does.
  EXPECT_FALSE(in.optional_string("cwd"));
  EXPECT_EQ(in.rejection(),
            "Invalid argument 'cwd' for command 'codex_exec_stream': expected a string, found "
            "boolean");
}

}  // namespace
}  // namespace quillary::bridge
