#include "file_url.hpp"

#include <gtest/gtest.h>

namespace quillary {
namespace {

TEST(FileUrlTest, PathsFromFileUrls) {
  struct Case {
    const char* url;
    const char* path;
  };
  const Case cases[] = {
      {"file:///Users/me/My%20Notes.md", "/Users/me/My Notes.md"},
      {"file:///tmp/%E2%9C%93.txt", "/tmp/\u2713.txt"},
      {"file:///tmp/%e2%9c%93.txt", "/tmp/\u2713.txt"},
      {"file:///tmp/100%.txt", "/tmp/100%.txt"},
      {"file:///tmp/50%2", "/tmp/50%2"},
      {"file:///tmp/%zz", "/tmp/%zz"},
      {"file:///tmp/a+b.txt", "/tmp/a+b.txt"},
      {"file:///tmp/%FF.txt", "/tmp/\uFFFD.txt"},
      {"file://", ""},
      {"file://host/share", "host/share"},
  };
  for (const auto& c : cases) {
    auto path = path_from_file_url(c.url);
    ASSERT_TRUE(path.has_value()) << c.url;
    EXPECT_EQ(*path, c.path) << c.url;
  }
}

TEST(FileUrlTest, OtherUrlsAreSkipped) {
  // Scheme matching is case-sensitive, and "file:" needs the double slash.
  for (const char* url : {"https://example.com/a", "file:/", "FILE:///tmp/a", "", "mailto:x"}) {
    EXPECT_FALSE(path_from_file_url(url).has_value()) << url;
  }
}

}  // namespace
}  // namespace quillary
