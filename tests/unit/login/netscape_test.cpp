/*
 * Tests the cookie-file renderer, to_netscape, and the exporter, export_cookies, which writes its
 * output into the cookie folder. to_netscape emits a fixed header, then one tab-separated line per
 * record; any record whose fields cannot sit on one line is dropped. ScopedHome points HOME at a
 * fresh folder for each test, and cookies_dir derives the folder from HOME on every call. The
 * exporter tests treat to_netscape's output as the expected file content. They also check the file
 * and folder modes, that a failed write or rename leaves the old entry and no temporary file, and
 * that a linked or foreign-owned folder is refused by both export and clear_login.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/clear.hpp"
#include "login/netscape.hpp"
#include "login_test_home.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_file;
using testing::ScopedHome;
using testing::ScopedUmask;
using testing::write_file;

// Every render starts with these two lines, even for an empty list; line_of strips exactly this
// many bytes.
const std::string HEADER = "# Netscape HTTP Cookie File\n# Exported by Carrowby Tessel in-app login\n";

// Baseline record: ".example.com", path "/", secure, not http-only, no expiry. A test changes one
// field, and the rest of the expected line stays ".example.com\tTRUE\t/\tTRUE\t...".
CookieRecord cookie(std::string name, std::string value) {
  return {.name = std::move(name),
          .value = std::move(value),
          .domain = ".example.com",
          .path = "/",
          .secure = true,
          .http_only = false};
}

// The single cookie line that `c` renders to, without the header.
std::string line_of(const CookieRecord& c, std::string_view host = "www.example.com") {
  std::vector<CookieRecord> list{c};
  // A record the renderer drops leaves only the header, so line_of then returns the empty string.
  std::string text = to_netscape(list, host);
  EXPECT_TRUE(text.starts_with(HEADER));
  return text.substr(HEADER.size());
}

TEST(NetscapeRender, WorkedExample) {
  const std::vector<CookieRecord> list{
      {.name = "lang", .value = "abc", .domain = ".www.tiktok.com", .path = "/", .secure = true, .http_only = true},
      {.name = "theme", .value = "dark", .secure = false, .expires = 1900000000},
  };
  // Traced: the first record keeps its dotted domain; the second has none, so the host gets a
  // leading dot. The second column is TRUE in both lines, http_only adds no prefix, and the given
  // expiry 1900000000 is replaced by the same fixed value as the first line.
  EXPECT_EQ(to_netscape(list, "www.tiktok.com"), HEADER + ".www.tiktok.com\tTRUE\t/\tTRUE\t2147483647\tlang\tabc\n"
                                                          ".www.tiktok.com\tTRUE\t/\tFALSE\t2147483647\ttheme\tdark\n");
}

// Default-constructed records are never needed here: an empty list yields exactly the header and
// no lines.
TEST(NetscapeRender, EmptyListIsJustTheHeader) { EXPECT_EQ(to_netscape({}, "www.tiktok.com"), HEADER); }

TEST(NetscapeRender, DomainRule) {
  struct Case {
    std::optional<std::string> domain;
    std::string host;
    std::string field;
  };
  // The table fits this rule. A given domain first loses one leading dot. The domain, or the host
  // when no domain is given, then gets a dot prepended unless it already starts with one. So
  // "..tiktok.com" as a domain becomes ".tiktok.com", while as a host it stays "..tiktok.com", and
  // "", ".", or an empty host all give ".".
  const Case cases[] = {
      {".tiktok.com", "www.tiktok.com", ".tiktok.com"},
      {"..tiktok.com", "www.tiktok.com", ".tiktok.com"},
      {"...tiktok.com", "www.tiktok.com", "..tiktok.com"},
      {"www.tiktok.com", "x.com", ".www.tiktok.com"},
      {".", "x.com", "."},
      {"", "x.com", "."},
      {std::nullopt, "www.tiktok.com", ".www.tiktok.com"},
      {std::nullopt, ".tiktok.com", ".tiktok.com"},
      {std::nullopt, "..tiktok.com", "..tiktok.com"},
      {std::nullopt, "", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("domain " + c.domain.value_or("(none)") + ", host " + c.host);
    auto rec = cookie("n", "v");
    rec.domain = c.domain;
    // Only the first field varies; the TRUE after it is constant in every line these tests expect.
    EXPECT_EQ(line_of(rec, c.host), c.field + "\tTRUE\t/\tTRUE\t2147483647\tn\tv\n");
  }
}

TEST(NetscapeRender, PathAndSecureFields) {
  struct Case {
    std::optional<std::string> path;
    std::optional<bool> secure;
    std::string middle;  // path TAB secure
  };
  // A missing path renders as "/" but an empty one stays empty, giving an empty field before the
  // tab. A missing secure flag renders as TRUE and only an explicit false gives FALSE.
  const Case cases[] = {
      {std::nullopt, true, "/\tTRUE"}, {"", true, "\tTRUE"},           {"/api/v1", true, "/api/v1\tTRUE"},
      {"/", false, "/\tFALSE"},        {"/", std::nullopt, "/\tTRUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("path " + c.path.value_or("(none)"));
    auto rec = cookie("n", "v");
    rec.path = c.path;
    rec.secure = c.secure;
    EXPECT_EQ(line_of(rec), ".example.com\tTRUE\t" + c.middle + "\t2147483647\tn\tv\n");
  }
}

TEST(NetscapeRender, ExpiryIsAlwaysTheSameFarDate) {
  // An absent expiry, one an hour ahead and a far one all render the same fixed value, so the
  // source expiry never reaches the file.
  const std::optional<std::int64_t> expiries[] = {std::nullopt, ::time(nullptr) + 3600, 2524608000 /* 2050 */};
  for (auto expiry : expiries) {
    auto rec = cookie("n", "v");
    rec.expires = expiry;
    EXPECT_EQ(line_of(rec), ".example.com\tTRUE\t/\tTRUE\t2147483647\tn\tv\n");
  }
}

TEST(NetscapeRender, EveryRecordKeptInOrderAndVerbatim) {
  auto http_only = cookie("sid", "1");
  http_only.http_only = true;
  http_only.same_site = SameSite::Strict;
  // Duplicates are not merged and keep their order; http_only and same_site do not change the
  // line, and an empty name and value leave two empty fields at the end.
  const std::vector<CookieRecord> list{
      cookie("dup", "first"),
      http_only,
      cookie("dup", "second"),
      cookie("", ""),
  };
  EXPECT_EQ(to_netscape(list, "example.com"),
            HEADER + ".example.com\tTRUE\t/\tTRUE\t2147483647\tdup\tfirst\n"
                     ".example.com\tTRUE\t/\tTRUE\t2147483647\tsid\t1\n"
                     ".example.com\tTRUE\t/\tTRUE\t2147483647\tdup\tsecond\n"
                     ".example.com\tTRUE\t/\tTRUE\t2147483647\t\t\n");
}

// Records that one line cannot carry to every reader: they are left out, and the records around
// them keep their lines and their order.
TEST(NetscapeRender, RecordsOneLineCannotCarryAreLeftOut) {
  // The bytes of breakers cause a whole record to be dropped wherever they appear in name, value,
  // domain or path. The first four would split a field or a line, and the remaining sequences are
  // refused by the renderer as well.
  const std::string_view breakers[] = {"\t", "\n", "\r", std::string_view("\0", 1), "\xff", "\xc3", "\xed\xa0\x80"};
  struct Field {
    const char* name;
    void (*put)(CookieRecord&, const std::string&);
  };
  const Field fields[] = {
      {"name", [](CookieRecord& c, const std::string& s) { c.name = s; }},
      {"value", [](CookieRecord& c, const std::string& s) { c.value = s; }},
      {"domain", [](CookieRecord& c, const std::string& s) { c.domain = s; }},
      {"path", [](CookieRecord& c, const std::string& s) { c.path = s; }},
  };
  // The expected output for every case: only the two neighbours, in their order, as if the odd
  // record were absent.
  const std::string kept = HEADER + ".example.com\tTRUE\t/\tTRUE\t2147483647\tbefore\t1\n"
                                    ".example.com\tTRUE\t/\tTRUE\t2147483647\tafter\t2\n";
  for (const Field& field : fields) {
    for (std::string_view breaker : breakers) {
      for (const std::string& text :
           {std::string(breaker), "a" + std::string(breaker) + "b", "x" + std::string(breaker)}) {
        SCOPED_TRACE(::testing::Message() << field.name << " " << ::testing::PrintToString(text));
        auto odd = cookie("odd", "v");
        field.put(odd, text);
        const std::vector<CookieRecord> list{cookie("before", "1"), odd, cookie("after", "2")};
        EXPECT_EQ(to_netscape(list, "example.com"), kept);
      }
    }
  }
  // A value that would add a line for another domain for some readers.
  const std::vector<CookieRecord> injecting{
      cookie("sessionid", "1"),
      cookie("lang", "en\n.evil.test\tTRUE\t/\tFALSE\t2147483647\tstolen\t1"),
      cookie("theme", "x\r.evil.test\tTRUE\t/\tFALSE\t2147483647\tstolen\t2"),
  };
  // Both records holding a line break followed by a complete line are dropped whole rather than
  // split; only sessionid survives.
  EXPECT_EQ(to_netscape(injecting, "example.com"), HEADER + ".example.com\tTRUE\t/\tTRUE\t2147483647\tsessionid\t1\n");
  // The host stands in for a missing domain, and is held to the same rule.
  auto no_domain = cookie("n", "v");
  no_domain.domain.reset();
  // The host is checked only because the domain is missing; its tab drops the record, leaving just
  // the header.
  EXPECT_EQ(to_netscape(std::vector{no_domain}, "www.tik\ttok.com"), HEADER);
}

// What one line carries stays verbatim, however odd: other control characters, Unicode line
// separators, a domain or name that starts like a comment, long values (curl skips a line of
// 5,000 bytes or more, but only that one).
TEST(NetscapeRender, OtherBytesStayVerbatim) {
  // None of these start with a dot, so the domain field gets one prepended, for example
  // ".#HttpOnly_" and ". "; path, name and value come out byte for byte.
  const std::string odd[] = {
      "\x01",
      "\x0b",
      "\x0c",
      "\x1c",
      "\x1f",
      "\x7f",
      "\xc2\x85",
      "\xe2\x80\xa8",
      "\xf0\x9f\x8d\xaa",
      "#HttpOnly_",
      "$",
      " ",
      ";",
      std::string(8000, 'v')};
  for (const std::string& text : odd) {
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 16)));
    auto rec = cookie(text, text);
    rec.domain = text;
    rec.path = text;
    EXPECT_EQ(line_of(rec), "." + text + "\tTRUE\t" + text + "\tTRUE\t2147483647\t" + text + "\t" + text + "\n");
  }
}

TEST(CookiesDir, FollowsHomeOnEveryCall) {
  // The outer ScopedHome restores HOME after the loop changes or unsets it case by case.
  ScopedHome home;
  const std::string tail = "Library/Application Support/Carrowby Tessel/cookies";
  struct Case {
    std::optional<std::string> home;
    std::string dir;
  };
  const Case cases[] = {
      {"/home/ann", "/home/ann/" + tail}, {"/home/ann/", "/home/ann/" + tail}, {"", tail},
      {std::nullopt, "./" + tail},        {"/home/\xff", "./" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("HOME " + c.home.value_or("(unset)"));
    if (c.home) ScopedHome::set(*c.home);
    else ScopedHome::unset();
    EXPECT_EQ(cookies_dir().string(), c.dir);
  }
}

// Names in the cookie folder other than the site files: a temporary file left behind shows here.
std::vector<std::string> strays(const fs::path& dir, std::string_view keep) {
  // Listing the whole folder and skipping only the site file catches any temporary file left
  // behind under any name.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(CookieExport, WritesTheRenderedFile) {
  ScopedHome home;
  const std::vector<CookieRecord> list{cookie("sessionid", "s3cr3t"), cookie("lang", "en")};
  ASSERT_TRUE(export_cookies(list, "www.tiktok.com", "tiktok.txt"));
  EXPECT_EQ(read_file(home.cookies() / "tiktok.txt"), to_netscape(list, "www.tiktok.com"));
  EXPECT_TRUE(strays(home.cookies(), "tiktok.txt").empty());
}

TEST(CookieExport, LongerOldFileIsReplacedWhole) {
  ScopedHome home;
  // The old content is longer than the new, so exact equality proves no tail of it survives the
  // replacement.
  write_file(home.cookies() / "x.txt", std::string(10000, 'z'));
  const std::vector<CookieRecord> list{cookie("auth_token", "t")};
  ASSERT_TRUE(export_cookies(list, "x.com", "x.txt"));
  EXPECT_EQ(read_file(home.cookies() / "x.txt"), to_netscape(list, "x.com"));
}

TEST(CookieExport, PlainFileWhereTheFolderShouldBeFails) {
  ScopedHome home;
  // A regular file sits where the cookie folder should be, so creating the folder fails with the
  // system's error text.
  write_file(home.cookies(), "not a folder");
  auto st = export_cookies(std::vector{cookie("c_user", "1")}, "www.facebook.com", "facebook.txt");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "Not a directory (os error 20)");
  EXPECT_EQ(read_file(home.cookies()), "not a folder");
  // The parent holds only the blocking file, so nothing was created beside it.
  EXPECT_TRUE(strays(home.cookies().parent_path(), "cookies").empty());
}

TEST(CookieExport, FolderAndFileArePrivateWhateverTheUmask) {
  // Under umask 0277 a plain create would lose the owner's write and search bits; 0700 and 0600
  // under every mask show the modes are set explicitly.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
    ScopedHome home;
    ScopedUmask umask(mask);
    ASSERT_TRUE(export_cookies(std::vector{cookie("sessionid", "1")}, "www.tiktok.com", "tiktok.txt"));
    EXPECT_EQ(mode_of(home.cookies()), 0700);
    EXPECT_EQ(mode_of(home.cookies().parent_path()), 0700);  // a parent it had to create
    // Every folder the export had to create, up to the top one under HOME, ends at 0700.
    EXPECT_EQ(mode_of(home.root() / "Library"), 0700);
    EXPECT_EQ(mode_of(home.cookies() / "tiktok.txt"), 0600);
  }
}

TEST(CookieExport, WiderExistingFolderAndFileEndPrivate) {
  ScopedHome home;
  ScopedUmask umask(0);
  write_file(home.cookies() / "instagram.txt", "old");
  // The cookie folder and file start wider than private; the export narrows both, but keeps
  // Library's 0755 because that folder already existed.
  fs::permissions(home.cookies(), fs::perms(0755));
  fs::permissions(home.cookies() / "instagram.txt", fs::perms(0644));
  fs::permissions(home.root() / "Library", fs::perms(0755));
  ASSERT_TRUE(export_cookies(std::vector{cookie("sessionid", "1")}, "www.instagram.com", "instagram.txt"));
  EXPECT_EQ(mode_of(home.cookies()), 0700);
  EXPECT_EQ(mode_of(home.cookies() / "instagram.txt"), 0600);
  EXPECT_EQ(mode_of(home.root() / "Library"), 0755);  // folders it did not create are left alone
}

TEST(CookieExport, FailedRenameKeepsWhatStandsThereAndLeavesNoTemporaryFile) {
  ScopedHome home;
  // A non-empty directory at the file's path cannot be replaced by a file, so the final rename
  // fails after the temporary was written.
  fs::create_directories(home.cookies() / "tiktok.txt" / "inside");
  auto st = export_cookies(std::vector{cookie("sessionid", "1")}, "www.tiktok.com", "tiktok.txt");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(home.cookies() / "tiktok.txt" / "inside"));
  EXPECT_TRUE(strays(home.cookies(), "tiktok.txt").empty());
}

TEST(CookieExport, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  ScopedHome home;
  const std::string old = HEADER + ".tiktok.com\tTRUE\t/\tTRUE\t2147483647\tsessionid\told\n";
  write_file(home.cookies() / "tiktok.txt", old);
  // A 4000-byte value makes the file exceed the 1024-byte limit set in the child, so the write
  // fails part-way.
  const std::vector<CookieRecord> list{cookie("sessionid", std::string(4000, 'v'))};

  // A file size limit makes the write fail part-way, as a full disk would. It applies to the
  // whole process, so the export runs in a child of its own.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipe_fds[0]);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the child,
    // so the export's own error path runs.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1024;
    // Exit code 2 makes the parent's exit-status check fail rather than run the export without the
    // limit.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    auto st = export_cookies(list, "www.tiktok.com", "tiktok.txt");
    std::string text = st ? std::string("succeeded") : st.error();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string reported;
  char buf[256];
  // The read loop ends only at end-of-file, which needs every write end closed; the parent closes
  // its copy first, and the child's closes when it exits.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A signal or a nonzero exit means the report did not come from a finished export.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(reported, "File too large (os error 27)");
  // The old file is byte-for-byte intact and no temporary remains, so a failed write never reaches
  // the site's file.
  EXPECT_EQ(read_file(home.cookies() / "tiktok.txt"), old);
  EXPECT_TRUE(strays(home.cookies(), "tiktok.txt").empty());
}

TEST(CookieExport, HomeUnsetWritesUnderTheWorkingFolder) {
  ScopedHome home;
  const fs::path cwd = fs::current_path();
  // With HOME unset the cookie path is relative, so moving into the temporary root makes it land
  // under home.cookies().
  fs::current_path(home.root());
  ScopedHome::unset();
  auto st = export_cookies(std::vector{cookie("auth_token", "1")}, "x.com", "x.txt");
  // The working folder is restored before any assertion can return early and leave it changed for
  // later tests.
  fs::current_path(cwd);
  ASSERT_TRUE(st) << st.error();
  EXPECT_TRUE(fs::is_regular_file(home.cookies() / "x.txt"));
}

// A cookie folder that another user put in place: a link to a shared folder, or their own folder.
// Neither the export nor a clear may change anything there, or the folder's mode.
TEST(CookieFolder, LinkOrAnotherUsersFolderIsRefusedByExportAndClear) {
  struct Case {
    const char* name;
    bool link;
    const char* error;
  };
  // The expected errors are the errno texts for a link in the path and for a folder owned by
  // another user.
  for (const Case& c : {Case{"link to a shared folder", true, "Too many levels of symbolic links (os error 40)"},
                        Case{"another user's folder", false, "Operation not permitted (os error 1)"}}) {
    SCOPED_TRACE(c.name);
    // Only root can hand the folder to another user, so the second case is skipped for other
    // users.
    if (!c.link && ::getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    ScopedHome home;
    const fs::path shared = c.link ? home.root() / "shared" : home.cookies();
    // What a kill mid-export would leave, from a writer long gone, and a file of the site.
    const std::string stale = ".tiktok.txt.999999999.AAAAAA";
    write_file(shared / stale, "someone's");
    write_file(shared / "tiktok.txt", "someone's");
    // The mode is set before the folder is linked or handed over; the same mode afterwards proves
    // neither call changed it.
    fs::permissions(shared, fs::perms(01777));
    if (c.link) {
      fs::create_directories(home.cookies().parent_path());
      // The cookie folder path itself is the link, so following it would write into the shared
      // folder.
      fs::create_directory_symlink(shared, home.cookies());
    } else ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);

    auto exported = export_cookies(std::vector{cookie("sessionid", "1")}, "www.tiktok.com", "tiktok.txt");
    // Export and clear must fail with the same text, so clear_login applies the same folder check.
    EXPECT_EQ(exported ? "succeeded" : exported.error(), c.error);
    auto cleared = clear_login("tiktok");
    EXPECT_EQ(cleared ? "succeeded" : cleared.error(), c.error);

    EXPECT_EQ(mode_of(shared), 01777);
    EXPECT_EQ(read_file(shared / "tiktok.txt"), "someone's");
    EXPECT_TRUE(fs::exists(shared / stale));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(shared)) names.push_back(entry.path().filename());
    // Exactly the two planted names remain: nothing was written, and the stale temporary was not
    // cleared.
    EXPECT_EQ(names.size(), 2u);
  }
}

}  // namespace
}  // namespace tessel
