/*
 * Checks the path_text helpers against a table of POSIX-style results, where each row gives an
 * input followed by its normalized form, directory part, base name and extension. After the table,
 * join and resolve are checked one call at a time.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/modules/path_text.hpp"

namespace tessel {
namespace {

TEST(PathText, AsNodesPosixPathSays) {
  // normalize, dirname, basename, extname; the values Node 20's path.posix gives.
  const std::vector<std::array<const char*, 5>> cases = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"//", "/", "/", "", ""},
      {"///a//b/", "/a/b/", "///a/", "b", ""},
      {"a/b/../c/", "a/c/", "a/b/..", "c", ""},
      {"./", "./", ".", ".", ""},
      {"a/..", ".", "a", "..", ""},
      {"a/../", "./", "a", "..", ""},
      {"../../a", "../../a", "../..", "a", ""},
      {"/../a", "/a", "/..", "a", ""},
      {"/a/./b/.", "/a/b", "/a/./b", ".", ""},
      {"foo/bar/baz.tar.gz", "foo/bar/baz.tar.gz", "foo/bar", "baz.tar.gz", ".gz"},
      {".profile", ".profile", ".", ".profile", ""},
      {"..", "..", ".", "..", ""},
      {"..a", "..a", ".", "..a", ".a"},
      {"index.", "index.", ".", "index.", "."},
      {"a//b", "a/b", "a/", "b", ""},
  };
  for (const auto& [in, normal, dir, base, ext] : cases) {
    // The trace prints the quoted input, so a failing expectation shows which row of the table
    // broke.
    SCOPED_TRACE(std::string("\"") + in + "\"");
    EXPECT_EQ(path_text::normalize(in), normal);
    EXPECT_EQ(path_text::dirname(in), dir);
    EXPECT_EQ(path_text::basename(in), base);
    EXPECT_EQ(path_text::extname(in), ext);
  }
  // The second argument is a suffix stripped from the base name, and the trailing slash is dropped
  // first, so "a.html/" still yields "a".
  EXPECT_EQ(path_text::basename("/a/b.html", ".html"), "b");
  EXPECT_EQ(path_text::basename("a.html/", ".html"), "a");
  // join gives "." when there are no parts or only empty ones. A later part starting with a slash
  // is appended rather than taken as a new root, so {"a/", "/b/"} gives "a/b/" with its trailing
  // slash kept.
  EXPECT_EQ(path_text::join({}), ".");
  EXPECT_EQ(path_text::join({"", ""}), ".");
  EXPECT_EQ(path_text::join({"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(path_text::join({"a/", "/b/"}), "a/b/");
  // The second argument is used as the current directory only when no part is absolute. The last
  // absolute part restarts the result, so {"/x", "y", "/z", "w/"} gives "/z/w" without the
  // trailing slash, and ".." at the root stays "/".
  EXPECT_EQ(path_text::resolve({}, "/tmp"), "/tmp");
  EXPECT_EQ(path_text::resolve({"a"}, "/tmp"), "/tmp/a");
  EXPECT_EQ(path_text::resolve({"/x", "y", "/z", "w/"}, "/tmp"), "/z/w");
  EXPECT_EQ(path_text::resolve({"/", ".."}, "/tmp"), "/");
}

}  // namespace
}  // namespace tessel
