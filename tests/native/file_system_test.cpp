/*
 * Tests the file commands and the UTF-8 repair they rely on, both directly and through the
 * dispatcher's JSON answers. Each FileSystemTest gets a fresh mkdtemp directory. TearDown removes
 * it after unlock gives back the owner permissions a test may have taken away. Writes are judged
 * by what they leave behind: content, mode, inode, owner, links and stray entries.
 * write_unprivileged repeats writes in a forked child that is not root, so permission errors
 * appear. FullDiskTest mounts a small tmpfs so writes run out of space.
 */
#include "commands/file_system.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/registry.hpp"
#include "core/utf8.hpp"
#include "test_host.hpp"

namespace quillary::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Expected texts follow the I/O error format: the system description, then the errno in
// parentheses.
constexpr const char* kNotFound = "No such file or directory (os error 2)";
constexpr const char* kIsDir = "Is a directory (os error 21)";
constexpr const char* kNotDir = "Not a directory (os error 20)";
constexpr const char* kDenied = "Permission denied (os error 13)";
constexpr const char* kNoSpace = "No space left on device (os error 28)";

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeps the permission bits together with the setuid, setgid and sticky bits, and drops the file
  // type.
  return st.st_mode & 07777;
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

bool is_link(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, whereas stat would follow it.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Sorted names, hidden ones included: shows any leftover temporary file.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class UmaskGuard {
 public:
  // umask returns the previous mask, which the destructor restores when the guard leaves scope.
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t old_;
};

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing Xs in place, which is why the pattern is a writable string.
    std::string pattern = (fs::path(::testing::TempDir()) / "fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    unlock(dir_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A test that stopped early may leave a directory we cannot empty.
  static void unlock(const fs::path& dir) {
    std::error_code ec;
    // Errors go into ec and are ignored, so cleanup does not throw. Links to directories are not
    // descended, so nothing outside the tree has its permissions changed.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
        unlock(entry.path());
      }
    }
  }
  [[nodiscard]] std::string at(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST(Utf8LossyTest, ReplacesEachMaximalInvalidSubpart) {
  // r is the byte sequence that each invalid piece is expected to become.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // The expected outputs show the repair rule. Some invalid inputs collapse into one r however
  // many bytes they have, while others give one r per byte. The longer ASCII prefixes put the bad
  // byte after runs of eight and fifteen bytes, past the word-at-a-time scan the second case
  // names.
  const Case cases[] = {
      {"", ""},
      {"plain ascii, long enough for the word-at-a-time scan",
       "plain ascii, long enough for the word-at-a-time scan"},
      {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xED\x9F\xBF \xEE\x80\x80 \xF4\x8F\xBF\xBF", "\xED\x9F\xBF \xEE\x80\x80 \xF4\x8F\xBF\xBF"},
      {"\xE9", r},
      {"\xE9t\xC3\xA9", r + "t\xC3\xA9"},
      {"\x80", r},
      {"a\x80\xBFz", "a" + r + r + "z"},
      {"abc\xE2\x82", "abc" + r},
      {"\xE2\x82z", r + "z"},
      {"\xF0\x9F\x98", r},
      {"\xC3\xC3\xA9", r + "\xC3\xA9"},
      {"\xC0\xAF", r + r},
      {"\xC1\xBF", r + r},
      {"\xE0\x80\xAF", r + r + r},
      {"\xF0\x8F\xBF\xBF", r + r + r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xED\xBF\xBF", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF5\x80", r + r},
      {"\xFE\xFF", r + r},
      {"01234567\xFF", "01234567" + r},
      {"0123456789abcde\xFFxyz", "0123456789abcde" + r + "xyz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
    // Validity must agree with the repair: input is valid exactly when repairing leaves it
    // unchanged.
    EXPECT_EQ(core::is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

TEST(Utf8LossyTest, LargeInputWithScatteredErrors) {
  std::string in;
  std::string expected;
  // 100000 lines, with a two-byte fragment added when i is a multiple of 1000 (100 times, starting
  // at i = 0). Each fragment must become one replacement without disturbing the valid text around
  // it.
  for (int i = 0; i < 100000; ++i) {
    in += "line \xC3\xA9\n";
    expected += "line \xC3\xA9\n";
    if (i % 1000 == 0) {
      in += "\xE2\x82";
      expected += "\xEF\xBF\xBD";
    }
  }
  EXPECT_EQ(core::utf8_lossy(in), expected);
}

TEST_F(FileSystemTest, ReadFileFailuresAreOsErrors) {
  struct Case {
    std::string path;
    const char* message;
  };
  write_bytes(at("file"), "x");
  // A missing file, a directory, and a path that passes through a regular file each surface as an
  // Io error with the matching errno text.
  const Case cases[] = {
      {at("missing.txt"), kNotFound},
      {dir_, kIsDir},
      {at("file/below"), kNotDir},
  };
  for (const auto& c : cases) {
    auto text = read_file(c.path);
    ASSERT_FALSE(text.ok()) << c.path;
    EXPECT_EQ(text.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(text.error().message(), c.message);
  }
}

TEST_F(FileSystemTest, ReadFileKeepsEveryByteButInvalidOnes) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Just over 3 MiB, so the invalid byte at the end lies beyond the first three mebibytes of the
  // file.
  const std::string big(3 * 1024 * 1024 + 7, 'q');
  // A leading byte-order mark, CR and CRLF endings and an embedded NUL come back unchanged; only
  // the invalid bytes are replaced.
  const Case cases[] = {
      {"", ""},
      {"\xE9", "\xEF\xBF\xBD"},
      {"\xEF\xBB\xBFone\r\ntwo\rthree\n", "\xEF\xBB\xBFone\r\ntwo\rthree\n"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {big + "\xFF", big + "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    write_bytes(at("f"), c.bytes);
    auto text = read_file(at("f"));
    ASSERT_TRUE(text.ok()) << text.error().message();
    EXPECT_EQ(text.value(), c.text);
  }
}

TEST_F(FileSystemTest, ReadFileReadsFilesThatReportNoSize) {
  // Files under /proc report a size of zero, yet their text must still be read in full; the status
  // text begins with Name:.
  auto text = read_file("/proc/self/status");
  ASSERT_TRUE(text.ok()) << text.error().message();
  EXPECT_EQ(text.value().rfind("Name:", 0), 0U);
}

TEST_F(FileSystemTest, WriteFileRoundTripsAndLeavesNoTemporaryFile) {
  // The empty writes after non-empty ones show that an overwrite truncates. The listing afterwards
  // shows that no temporary file remains.
  for (const std::string content : {"first\r\n", "", "\xEF\xBB\xBFsecond \xE2\x82\xAC", ""}) {
    ASSERT_TRUE(write_file(at("doc.txt"), content).ok());
    EXPECT_EQ(read_bytes(at("doc.txt")), content);
  }
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"doc.txt"});
}

TEST_F(FileSystemTest, WriteFileFailuresCreateNothing) {
  fs::create_directory(at("sub"));
  struct Case {
    std::string path;
    const char* message;
  };
  // A missing parent, an existing directory, and a trailing slash on an existing or new name all
  // fail. The listings after the loop show that nothing was created.
  const Case cases[] = {
      {at("no/such/parent/file.txt"), kNotFound},
      {at("sub"), kIsDir},
      {at("sub/"), kIsDir},
      {at("fresh/"), kIsDir},
  };
  for (const auto& c : cases) {
    auto written = write_file(c.path, "text");
    ASSERT_FALSE(written.ok()) << c.path;
    EXPECT_EQ(written.error().message(), c.message) << c.path;
  }
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"sub"});
  EXPECT_TRUE(names_in(at("sub")).empty());
}

TEST_F(FileSystemTest, OverwriteKeepsTheModeAndNewFilesFollowTheUmask) {
  // An overwrite keeps whatever mode the file already had, including unusual ones such as 0604.
  for (mode_t mode : {0600, 0640, 0755, 0604}) {
    write_bytes(at("kept"), "old");
    ASSERT_EQ(::chmod(at("kept").c_str(), mode), 0);
    ASSERT_TRUE(write_file(at("kept"), "new").ok());
    EXPECT_EQ(mode_of(at("kept")), mode) << std::oct << mode;
    EXPECT_EQ(read_bytes(at("kept")), "new");
  }
  for (mode_t mask : {022, 027, 077, 0}) {
    UmaskGuard guard(mask);
    const std::string path = at("new-" + std::to_string(mask));
    ASSERT_TRUE(write_file(path, "fresh").ok());
    // New files get 0666 minus the umask: 0640 for mask 027, 0600 for 077, and 0666 for 0.
    EXPECT_EQ(mode_of(path), 0666 & ~mask) << std::oct << mask;
  }
}

TEST_F(FileSystemTest, WritingThroughSymbolicLinksKeepsTheLinks) {
  fs::create_directory(at("real"));
  write_bytes(at("real/target.txt"), "old");
  ASSERT_EQ(::chmod(at("real/target.txt").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real/target.txt", at("link").c_str()), 0);
  ASSERT_EQ(::symlink(at("link").c_str(), at("link-to-link").c_str()), 0);
  ASSERT_EQ(::symlink("real/created.txt", at("dangling").c_str()), 0);

  // Writing through a chain of two links reaches the final target. Writing through a dangling link
  // creates its target inside real.
  ASSERT_TRUE(write_file(at("link-to-link"), "via two links").ok());
  ASSERT_TRUE(write_file(at("dangling"), "made").ok());

  EXPECT_TRUE(is_link(at("link")));
  EXPECT_TRUE(is_link(at("link-to-link")));
  EXPECT_TRUE(is_link(at("dangling")));
  EXPECT_EQ(fs::read_symlink(at("link")), "real/target.txt");
  EXPECT_EQ(read_bytes(at("real/target.txt")), "via two links");
  EXPECT_EQ(mode_of(at("real/target.txt")), 0640U);
  EXPECT_EQ(read_bytes(at("real/created.txt")), "made");
  EXPECT_EQ(names_in(at("real")), (std::vector<std::string>{"created.txt", "target.txt"}));
  // Every link is still a link and no extra entries appear, so no link was turned into a regular
  // file.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"dangling", "link", "link-to-link", "real"}));
}

TEST_F(FileSystemTest, HardLinkedFileIsWrittenInPlace) {
  write_bytes(at("a.txt"), "old content that is longer");
  ASSERT_EQ(::link(at("a.txt").c_str(), at("b.txt").c_str()), 0);
  const ino_t inode = inode_of(at("a.txt"));

  // The inode is unchanged and the new text shows through the other name, so the file is rewritten
  // in place rather than swapped for a new one.
  ASSERT_TRUE(write_file(at("a.txt"), "new").ok());
  EXPECT_EQ(read_bytes(at("b.txt")), "new");
  EXPECT_EQ(inode_of(at("a.txt")), inode);
  EXPECT_EQ(inode_of(at("b.txt")), inode);

  // Empty content written through the second name truncates the shared file.
  ASSERT_TRUE(write_file(at("b.txt"), "").ok());
  EXPECT_EQ(read_bytes(at("a.txt")), "");
}

// Runs the writes as an unprivileged user (when the tests run as root, whom
// permissions do not stop) and returns each outcome: "ok" or the message.
std::vector<std::string> write_unprivileged(
    const std::vector<std::pair<std::string, std::string>>& writes) {
  // The child reports through a pipe, one line per write, because its results would otherwise stay
  // in the forked process.
  int out[2];
  if (::pipe(out) != 0) {
    return {};
  }
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // Only a root process drops privileges; an unprivileged run writes as itself. Exit code 2
    // marks a failed drop and 3 a short report write, while the parent expects 0.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    std::string report;
    for (const auto& [path, content] : writes) {
      auto written = write_file(path, content);
      report += (written.ok() ? std::string("ok") : written.error().message()) + "\n";
    }
    ssize_t n = ::write(out[1], report.data(), report.size());
    ::_exit(n == static_cast<ssize_t>(report.size()) ? 0 : 3);
  }
  ::close(out[1]);
  std::string report;
  char buffer[512];
  // Reads until end of file, which comes when the child exits. The parent closed its own write end
  // first, or read would never see end of file.
  for (ssize_t n = 0; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST_F(FileSystemTest, PermissionsOfTheDirectoryAndTheFile) {
  fs::create_directory(at("locked"));
  fs::create_directory(at("open"));
  write_bytes(at("locked/note.txt"), "old text");
  write_bytes(at("open/readonly.txt"), "keep me");
  ASSERT_EQ(::chmod(at("locked/note.txt").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(at("open/readonly.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(at("open").c_str(), 0777), 0);
  // locked forbids new entries but its file is writable. open allows new entries but its file is
  // read-only. dir_ is opened up so the unprivileged child can reach both.
  ASSERT_EQ(::chmod(at("locked").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const ino_t inode = inode_of(at("locked/note.txt"));

  auto outcomes = write_unprivileged({
      {at("locked/note.txt"), "new"},
      {at("locked/new.txt"), "never"},
      {at("open/readonly.txt"), "changed"},
  });
  // Rewriting the writable file in locked succeeds in place with the same inode. Creating a file
  // there, or writing the read-only file in open, is refused and leaves nothing behind.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", kDenied, kDenied}));

  EXPECT_EQ(read_bytes(at("locked/note.txt")), "new");
  EXPECT_EQ(inode_of(at("locked/note.txt")), inode);
  EXPECT_EQ(names_in(at("locked")), std::vector<std::string>{"note.txt"});
  EXPECT_EQ(read_bytes(at("open/readonly.txt")), "keep me");
  EXPECT_EQ(names_in(at("open")), std::vector<std::string>{"readonly.txt"});
  ::chmod(at("locked").c_str(), 0755);
}

TEST_F(FileSystemTest, FilesOfAnotherUserKeepTheirOwner) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "making files of another user needs root";
  }
  // A sticky directory lets only the owner replace a file; a shared one
  // would let the replacement change its owner.
  fs::create_directory(at("sticky"));
  fs::create_directory(at("shared"));
  for (const char* name : {"sticky/a.txt", "shared/b.txt"}) {
    write_bytes(at(name), "old");
    ASSERT_EQ(::chmod(at(name).c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod(at("sticky").c_str(), 01777), 0);
  ASSERT_EQ(::chmod(at("shared").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);

  auto outcomes = write_unprivileged({{at("sticky/a.txt"), "new"}, {at("shared/b.txt"), "new"}});
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok"}));
  for (const char* name : {"sticky/a.txt", "shared/b.txt"}) {
    struct stat st {};
    ASSERT_EQ(::stat(at(name).c_str(), &st), 0);
    EXPECT_EQ(read_bytes(at(name)), "new") << name;
    // In both directories the owner stays root and the mode stays 0666, so the unprivileged writer
    // did not replace the file with one of its own.
    EXPECT_EQ(st.st_uid, 0U) << name;
    EXPECT_EQ(st.st_mode & 07777, 0666U) << name;
  }
  EXPECT_EQ(names_in(at("sticky")), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(names_in(at("shared")), std::vector<std::string>{"b.txt"});
}

// A tiny tmpfs, filled up, to see what a failed write leaves behind.
class FullDiskTest : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    mount_ = at("disk");
    fs::create_directory(mount_);
    // Mounting needs privileges; without them the test is skipped. mounted_ then stays false, so
    // TearDown does not unmount.
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) {
      ::umount2(mount_.c_str(), MNT_DETACH);
    }
    FileSystemTest::TearDown();
  }
  void fill() {
    int fd = ::open((mount_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    // Writes 4 KiB blocks until write stops succeeding, which leaves the 64 KiB tmpfs full.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }

  std::string mount_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, FailedWriteKeepsTheOriginalByteIdentical) {
  std::string original;
  for (int i = 0; i < 60; ++i) {
    original += "original line " + std::to_string(i) + "\n";
  }
  const std::string plain = mount_ + "/plain.txt";
  const std::string linked = mount_ + "/linked.txt";
  write_bytes(plain, original);
  write_bytes(linked, original);
  ASSERT_EQ(::link(linked.c_str(), (mount_ + "/linked-2.txt").c_str()), 0);
  fill();

  // 256 KiB is larger than the whole 64 KiB filesystem, so the write cannot complete.
  const std::string large(size_t{256} * 1024, 'x');
  for (const auto& path : {plain, linked}) {
    auto written = write_file(path, large);
    ASSERT_FALSE(written.ok()) << path;
    EXPECT_EQ(written.error().message(), kNoSpace);
    // The plain file and the hard-linked one must both keep their exact original bytes after the
    // failed write.
    EXPECT_TRUE(read_bytes(path) == original) << path << " changed";
  }
  // The full disk holds no leftover temporary file.
  EXPECT_EQ(names_in(mount_),
            (std::vector<std::string>{"filler", "linked-2.txt", "linked.txt", "plain.txt"}));
}

TEST_F(FileSystemTest, ReadDirListsEntriesWithoutFollowingLinks) {
  fs::create_directory(at("tree"));
  fs::create_directory(at("tree/.git"));
  write_bytes(at("tree/a.txt"), "a");
  ASSERT_EQ(::symlink(".git", at("tree/git-link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("tree/broken").c_str()), 0);
  write_bytes(at("tree/bad\xFF.txt"), "b");

  const std::string base = at("tree");
  // Links count as non-directories even when they point at a directory, and the broken link is
  // still listed. The entry with an invalid byte is expected with a repaired path and an empty
  // name.
  std::map<std::string, std::pair<std::string, bool>> expected = {
      {base + "/.git", {".git", true}},
      {base + "/a.txt", {"a.txt", false}},
      {base + "/git-link", {"git-link", false}},
      {base + "/broken", {"broken", false}},
      {base + "/bad\xEF\xBF\xBD.txt", {"", false}},
  };
  // Listing with and without a trailing slash must give the same paths, so the separator is never
  // doubled.
  for (const std::string& listed : {base, base + "/"}) {
    auto entries = read_dir(listed);
    ASSERT_TRUE(entries.ok()) << entries.error().message();
    std::map<std::string, std::pair<std::string, bool>> got;
    for (const auto& e : entries.value()) {
      got[e.path] = {e.name, e.is_dir};
    }
    EXPECT_EQ(got, expected) << listed;
    EXPECT_EQ(entries.value().size(), expected.size());
  }
}

TEST_F(FileSystemTest, ReadDirOfEmptyMissingAndFile) {
  fs::create_directory(at("empty"));
  write_bytes(at("file"), "x");
  auto empty = read_dir(at("empty"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());
  EXPECT_EQ(read_dir(at("missing")).error().message(), kNotFound);
  EXPECT_EQ(read_dir(at("file")).error().message(), kNotDir);
}

TEST_F(FileSystemTest, RemoveFile) {
  write_bytes(at("gone.txt"), "x");
  write_bytes(at("target.txt"), "stays");
  ASSERT_EQ(::symlink("target.txt", at("link").c_str()), 0);
  fs::create_directory(at("sub"));

  EXPECT_TRUE(remove_file(at("gone.txt")).ok());
  // Removing a file that is already gone still succeeds.
  EXPECT_TRUE(remove_file(at("gone.txt")).ok());
  // Removing the link leaves target.txt in place.
  EXPECT_TRUE(remove_file(at("link")).ok());
  // A directory is refused with the is-a-directory error.
  auto dir_removed = remove_file(at("sub"));
  ASSERT_FALSE(dir_removed.ok());
  EXPECT_EQ(dir_removed.error().message(), kIsDir);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"sub", "target.txt"}));
}

TEST_F(FileSystemTest, ClearDirEmptiesTheTreeButNotWhatLinksPointTo) {
  fs::create_directories(at("outside/keep"));
  write_bytes(at("outside/keep/precious.txt"), "precious");
  write_bytes(at("outside/file.txt"), "also precious");

  const std::string tree = at("drafts");
  fs::create_directories(tree + "/deep/er/est");
  write_bytes(tree + "/deep/er/est/x.txt", "x");
  write_bytes(tree + "/.hidden", "h");
  // One absolute link to a directory and one relative link to a file, both pointing outside the
  // tree. Clearing must delete the links and leave what they point to.
  ASSERT_EQ(::symlink(at("outside/keep").c_str(), (tree + "/dir-link").c_str()), 0);
  ASSERT_EQ(::symlink("../../outside/file.txt", (tree + "/deep/file-link").c_str()), 0);

  ASSERT_TRUE(clear_dir(tree).ok());
  EXPECT_TRUE(fs::is_directory(tree));
  EXPECT_TRUE(names_in(tree).empty());
  EXPECT_EQ(read_bytes(at("outside/keep/precious.txt")), "precious");
  EXPECT_EQ(read_bytes(at("outside/file.txt")), "also precious");

  const std::string fresh = at("not/yet/there");
  UmaskGuard guard(022);
  // A missing directory is created together with its parents; under umask 022 it gets mode 0755.
  ASSERT_TRUE(clear_dir(fresh).ok());
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_EQ(mode_of(fresh), 0755U);
}

TEST_F(FileSystemTest, ClearDirRefusesAFile) {
  write_bytes(at("file.txt"), "data");
  auto cleared = clear_dir(at("file.txt"));
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error().message(), kNotDir);
  EXPECT_EQ(read_bytes(at("file.txt")), "data");
}

TEST_F(FileSystemTest, PathsWithANulNameNoFileAndChangeNothing) {
  write_bytes(at("a.txt"), "keep");
  fs::create_directory(at("d"));
  write_bytes(at("d/inside"), "keep");
  // Each path has a NUL right after a real name. Every command must fail with the Invalid argument
  // text, and both real entries must keep their content.
  const std::string a = at("a.txt") + std::string(1, '\0') + ".bak";
  const std::string d = at("d") + std::string(1, '\0') + "x";
  const std::string invalid = "Invalid argument (os error 22)";

  EXPECT_EQ(write_file(a, "lost").error().message(), invalid);
  EXPECT_EQ(read_file(a).error().message(), invalid);
  EXPECT_EQ(remove_file(a).error().message(), invalid);
  EXPECT_EQ(read_dir(d).error().message(), invalid);
  EXPECT_EQ(clear_dir(d).error().message(), invalid);
  EXPECT_EQ(read_bytes(at("a.txt")), "keep");
  EXPECT_EQ(read_bytes(at("d/inside")), "keep");
}

TEST(CreateNewFileTest, NameFromTheSeconds) {
  EXPECT_EQ(create_new_file(1700000000), "Untitled-1700000000");
  // The name depends only on the seconds passed in, so equal input gives an equal name.
  EXPECT_EQ(create_new_file(42), create_new_file(42));
  EXPECT_EQ(create_new_file(0), "Untitled-0");
  const std::time_t before = std::time(nullptr);
  const std::string name = create_new_file();
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(std::regex_match(name, std::regex("Untitled-[0-9]+"))) << name;
  // substr(9) skips the Untitled- prefix. The seconds must lie between clock readings taken before
  // and after the call without an argument.
  const long long seconds = std::stoll(name.substr(9));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

TEST_F(FileSystemTest, CommandsAnswerWithJson) {
  const bridge::Dispatcher dispatcher = build_dispatcher();
  test_support::RecordingHost host;
  auto call = [&](const char* name, const json& args) { return host.call(dispatcher, name, args); };
  const std::string doc = at("doc.txt");

  auto written = call("write_file", {{"path", doc}, {"content", "h\u00e9\r\n"}});
  EXPECT_TRUE(written.ok);
  // Commands that have no result answer with JSON null.
  EXPECT_EQ(written.value, nullptr);
  EXPECT_EQ(call("read_file", {{"path", doc}}).value, "h\u00e9\r\n");

  write_bytes(at("latin1.txt"), "\xE9");
  auto latin1 = call("read_file", {{"path", at("latin1.txt")}});
  // Invalid bytes reach the page as U+FFFD, and dump writes that character as raw UTF-8 rather
  // than as an escape.
  EXPECT_EQ(latin1.value, "\uFFFD");
  EXPECT_EQ(latin1.value.dump(), "\"\uFFFD\"");

  auto missing = call("read_file", {{"path", at("missing")}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, kNotFound);

  fs::create_directory(at("sub"));
  auto listed = call("read_dir", {{"path", dir_}});
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_TRUE(listed.value.is_array());
  std::map<std::string, json> by_name;
  for (const auto& e : listed.value) {
    by_name[e.at("name").get<std::string>()] = e;
  }
  // Each listed entry becomes an object with name, path and is_dir members.
  EXPECT_EQ(by_name["sub"], json({{"name", "sub"}, {"path", at("sub")}, {"is_dir", true}}));
  EXPECT_EQ(by_name["doc.txt"], json({{"name", "doc.txt"}, {"path", doc}, {"is_dir", false}}));

  auto untitled = call("create_new_file", json::object());
  ASSERT_TRUE(untitled.value.is_string());
  EXPECT_EQ(untitled.value.get<std::string>().rfind("Untitled-", 0), 0U);

  EXPECT_EQ(call("remove_file", {{"path", doc}}).value, nullptr);
  EXPECT_FALSE(fs::exists(doc));
  auto cleared = call("clear_dir", {{"path", at("sub")}});
  EXPECT_TRUE(cleared.ok);
  EXPECT_EQ(cleared.value, nullptr);
  EXPECT_EQ(call("clear_dir", {{"path", at("latin1.txt")}}).error, kNotDir);
  // A missing or wrongly named argument is rejected with a message naming both the argument and
  // the command.
  EXPECT_EQ(call("read_dir", {{"dir", dir_}}).error,
            "Invalid argument 'path' for command 'read_dir': missing required string");
}

}  // namespace
}  // namespace quillary::commands
