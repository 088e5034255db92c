/*
 * Tests process_facts, which reads a process's ids, executable, name, arguments and start time.
 * Also tests loopback_port_owner, which reports who listens on a TCP port that IPv4 loopback
 * reaches and whether those listeners lie in the process tree of a given root. The tests make real
 * sockets with open_tcp and real processes with Child, whose forked body reports numbers over a
 * pipe and then blocks until the Child object is destroyed, keeping its sockets open while the
 * test asks about them. Tests that switch user are skipped unless run as root. The last suite
 * checks describe_port_holders on hand-built PortOwner values.
 */
#include "shell/os/os.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_fixtures.hpp"
#include "shell/base/fd.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Kind = PortOwner::Kind;
using testing::ScopedEnv;

struct Bind {
  int family = AF_INET;
  const char* address = "127.0.0.1";
  bool listen = true;
  bool v6only = false;
  bool reuseport = false;
};

// A TCP socket bound to `b.address`:<port>, or -1. Only system calls, so that a forked child may
// use it too.
int open_tcp(const Bind& b, std::uint16_t port = 0) {
  // sockaddr_storage is large enough for either family; size records which one was filled, for
  // bind.
  sockaddr_storage address{};
  socklen_t size;
  if (b.family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    if (::inet_pton(AF_INET, b.address, &in->sin_addr) != 1) return -1;
    size = sizeof(sockaddr_in);
  } else {
    auto* in = reinterpret_cast<sockaddr_in6*>(&address);
    in->sin6_family = AF_INET6;
    in->sin6_port = htons(port);
    if (::inet_pton(AF_INET6, b.address, &in->sin6_addr) != 1) return -1;
    size = sizeof(sockaddr_in6);
  }
  // SOCK_CLOEXEC keeps the socket out of any program a child process later executes.
  int fd = ::socket(b.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1, v6only = b.v6only ? 1 : 0;
  // Each step runs only if the previous one succeeded. IPV6_V6ONLY is always set for IPv6, to 0
  // when v6only is false, so the result never depends on the system default. The backlog of 4 is
  // more than the single connection any test makes.
  bool ok = (b.family != AF_INET6 || ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only) == 0) &&
            (!b.reuseport || ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) == 0) &&
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && (!b.listen || ::listen(fd, 4) == 0);
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Returns the bound port in host order, or 0 if getsockname fails; after binding port 0 this is
// how a test learns the port the kernel chose.
std::uint16_t port_of(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

// The value goes in host byte order, which is enough because only Child::next on the same machine
// reads it. The result is discarded through (void)! so the unused-result warning stays quiet.
void send_u32(int fd, std::uint32_t value) { (void)!::write(fd, &value, sizeof value); }

// A forked process that runs `body(report)` and then stays until the fixture goes. It keeps only
// its two pipes of our files, so that it holds none of the test's sockets. A process that `body`
// forks and that returns from it stays the same way, and the child reaps it.
class Child {
 public:
  // Both pipes are close-on-exec. report carries what body sends to the test. The test never
  // writes to hold, so the child's read on hold blocks until the destructor closes the write end.
  explicit Child(const std::function<void(int report)>& body = {}) {
    int report[2], hold[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(hold[1]);
      // The three close_range calls close every descriptor from 3 up except the two kept pipe
      // ends, whatever their order. For example, with report[1] at 7 and hold[0] at 5, they close
      // 3 to 4, 6, and 8 onward.
      int low = std::min(report[1], hold[0]), high = std::max(report[1], hold[0]);
      ::close_range(3, low - 1, 0);
      ::close_range(low + 1, high - 1, 0);
      ::close_range(high + 1, ~0U, 0);
      // Closing report[1] after body lets next() and rest() see end of file once body is done. A
      // grandchild that returned from body keeps its copy until it reaches the same line.
      if (body) body(report[1]);
      ::close(report[1]);
      char c;
      while (::read(hold[0], &c, 1) > 0) {
      }
      // Once hold closes, wait reaps every process this one forked. _exit then ends the forked
      // copy without running the test process's exit handlers or destructors.
      while (::wait(nullptr) > 0) {
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    report_ = report[0];
    hold_ = hold[1];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Closing hold first ends the child's blocking read; otherwise waitpid would wait forever for a
  // child that is still waiting on hold.
  ~Child() {
    ::close(hold_);
    ::waitpid(pid_, nullptr, 0);
    ::close(report_);
  }
  pid_t pid() const { return pid_; }

  // The next number the child sent; none once it has closed its end without one.
  std::optional<std::uint32_t> next() {
    std::uint32_t value;
    return read_all(&value, sizeof value) ? std::optional(value) : std::nullopt;
  }
  // Everything else the child sends.
  std::string rest() {
    std::string text;
    char c;
    while (read_all(&c, 1)) text += c;
    return text;
  }

 private:
  // A pipe read may return fewer bytes than asked, so this loops, and it retries after EINTR. It
  // returns false on end of file or error, even when part of the value had already arrived.
  bool read_all(void* to, std::size_t size) {
    auto* p = static_cast<char*>(to);
    while (size > 0) {
      auto n = ::read(report_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  pid_t pid_;
  int report_, hold_;
};

// Sends the port a new listener took, or nothing when it could not listen.
void listen_and_report(int report, Bind b = {}, std::uint16_t port = 0) {
  int fd = open_tcp(b, port);
  if (fd >= 0) send_u32(report, port_of(fd));
}

std::vector<pid_t> pids_of(const PortOwner& owner) {
  std::vector<pid_t> pids;
  for (const auto& p : owner.holders) pids.push_back(p.pid);
  return pids;
}

bool holds(const PortOwner& owner, pid_t pid) {
  auto pids = pids_of(owner);
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(OsProcessFacts, DescribesThisProcess) {
  // start_time is checked to be nonzero and the same on two reads. name is compared with the first
  // 15 bytes of the executable's file name, which is how long the kernel's command name may be.
  auto first = process_facts(::getpid());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->pid, ::getpid());
  EXPECT_EQ(first->ppid, ::getppid());
  EXPECT_EQ(first->uid, ::getuid());
  auto exe = fs::canonical("/proc/self/exe");
  EXPECT_EQ(first->exe, exe);
  EXPECT_EQ(first->name, exe.filename().string().substr(0, 15));
  ASSERT_FALSE(first->argv.empty());
  // program_invocation_name is glibc's copy of this process's argv[0].
  EXPECT_EQ(first->argv[0], program_invocation_name);

  auto second = process_facts(::getpid());
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(first->start_time, 0u);
  EXPECT_EQ(first->start_time, second->start_time);
}

TEST(OsProcessFacts, DescribesAnExecutedChildUntilItIsReaped) {
  int input[2], exec_status[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(exec_status, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(input[0], 0);
    const char* argv[] = {"cat", "-", nullptr};
    ::execv("/bin/cat", const_cast<char* const*>(argv));
    // This line is reached only when execv failed. The child then writes errno to exec_status and
    // exits with 127.
    int err = errno;
    (void)!::write(exec_status[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(exec_status[1]);
  int err = 0;
  // The close-on-exec pipe reads empty once exec has happened.
  ASSERT_EQ(::read(exec_status[0], &err, sizeof err), 0) << std::strerror(err);
  ::close(exec_status[0]);

  auto facts = process_facts(pid);
  ::close(input[1]);
  ASSERT_TRUE(facts) << facts.error();
  EXPECT_EQ(facts->ppid, ::getpid());
  EXPECT_EQ(facts->uid, ::getuid());
  EXPECT_EQ(facts->name, "cat");
  EXPECT_EQ(facts->exe, fs::canonical("/bin/cat"));
  EXPECT_EQ(facts->argv, (std::vector<std::string>{"cat", "-"}));

  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  // A reaped pid, 0 and -1 must each give an error, and each error text is expected to carry the
  // same os error number.
  for (pid_t gone : {pid, 0, -1}) {
    auto none = process_facts(gone);
    ASSERT_FALSE(none) << gone;
    EXPECT_NE(none.error().find("(os error 3)"), std::string::npos) << gone << ": " << none.error();
  }
}

TEST(OsProcessFacts, NameMayHoldParenthesesAndSpaces) {
  // The name holds ") " and " (", so reading it cannot stop at the first closing parenthesis. ppid
  // and start_time, which come after it, are checked as well.
  Child child([](int report) {
    ::prctl(PR_SET_NAME, "a) b (c", 0, 0, 0);
    // The number only signals that the name is set; next() blocks until it arrives.
    send_u32(report, 1);
  });
  ASSERT_TRUE(child.next());
  auto facts = process_facts(child.pid());
  ASSERT_TRUE(facts) << facts.error();
  EXPECT_EQ(facts->name, "a) b (c");
  EXPECT_EQ(facts->ppid, ::getpid());
  EXPECT_NE(facts->start_time, 0u);
}

TEST(PortOwner, NobodyWhenNoSocketListensOnThePort) {
  // A connection outlives its listener and keeps the port as its local one, but listens no more.
  Fd listener(open_tcp({}));
  ASSERT_GE(listener.get(), 0);
  auto port = port_of(listener.get());
  Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
  Fd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_GE(accepted.get(), 0);
  // While the listener is open, this process holds it, and with itself as root the kind is Tree.
  ASSERT_EQ(loopback_port_owner(port, ::getpid()).kind, Kind::Tree);
  listener.reset();
  Fd elsewhere(open_tcp({}));
  ASSERT_GE(elsewhere.get(), 0);

  // Neither this process's tree nor a root of 0 may find a holder, because none of the remaining
  // sockets listens on the port.
  for (pid_t root : {::getpid(), 0}) EXPECT_EQ(loopback_port_owner(port, root).kind, Kind::Nobody) << "root " << root;
}

struct AddressCase {
  const char* name;
  Bind bind;
  bool reaches_ipv4_loopback;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class PortOwnerAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(PortOwnerAddress, CountsOnlySocketsThatTakeIpv4LoopbackConnections) {
  const auto& c = GetParam();
  Fd listener(open_tcp(c.bind));
  // The skip happens only when socket() itself failed with EAFNOSUPPORT, meaning the system has no
  // IPv6.
  if (listener.get() < 0 && c.bind.family == AF_INET6 && errno == EAFNOSUPPORT) GTEST_SKIP() << "no IPv6 here";
  ASSERT_GE(listener.get(), 0) << std::strerror(errno);
  auto port = port_of(listener.get());

  // With this process as root, a reachable listener is Tree. With root 0 the same listener is
  // Other, yet this process is still named among its holders.
  auto ours = loopback_port_owner(port, ::getpid());
  EXPECT_EQ(ours.kind, c.reaches_ipv4_loopback ? Kind::Tree : Kind::Nobody);
  auto no_tree = loopback_port_owner(port, 0);
  EXPECT_EQ(no_tree.kind, c.reaches_ipv4_loopback ? Kind::Other : Kind::Nobody);
  if (c.reaches_ipv4_loopback) {
    EXPECT_TRUE(holds(no_tree, ::getpid()));
  }
  // Without the diagnostics, an IPv6-only socket counts, so as never to miss a holder.
  const bool counted = c.reaches_ipv4_loopback || c.bind.v6only;
  // With PortListing::ProcTables the expected set grows by exactly one case: "::" bound with
  // v6only, which is unreachable yet still counts as Tree.
  EXPECT_EQ(loopback_port_owner(port, ::getpid(), PortListing::ProcTables).kind, counted ? Kind::Tree : Kind::Nobody);
}

INSTANTIATE_TEST_SUITE_P(
    , PortOwnerAddress,
    ::testing::Values(AddressCase{"Loopback", {.family = AF_INET, .address = "127.0.0.1"}, true},
                      AddressCase{"Any", {.family = AF_INET, .address = "0.0.0.0"}, true},
                      AddressCase{"OtherLoopback", {.family = AF_INET, .address = "127.0.0.2"}, false},
                      AddressCase{"DualStackAny6", {.family = AF_INET6, .address = "::"}, true},
                      // Only the kernel's socket diagnostics tell it apart from the dual-stack one.
                      AddressCase{"V6OnlyAny6", {.family = AF_INET6, .address = "::", .v6only = true}, false},
                      AddressCase{"Loopback6", {.family = AF_INET6, .address = "::1"}, false},
                      AddressCase{"MappedLoopback", {.family = AF_INET6, .address = "::ffff:127.0.0.1"}, true},
                      AddressCase{"MappedAny", {.family = AF_INET6, .address = "::ffff:0.0.0.0"}, true},
                      AddressCase{"MappedOtherLoopback", {.family = AF_INET6, .address = "::ffff:127.0.0.2"}, false}),
    [](const auto& info) { return info.param.name; });

class PortOwnerTree : public ::testing::TestWithParam<int> {};

// At depth 1 the child listens itself; at depth 2 a grandchild does. The listener then reports its
// port and its own pid. sibling is made first, is a child of this process, and never has the
// listener among its descendants.
TEST_P(PortOwnerTree, ListenerInTheTreeOfRoot) {
  const int depth = GetParam();
  Child sibling;
  Child child([depth](int report) {
    for (int level = 1; level < depth; ++level)
      if (::fork() != 0) return;
    listen_and_report(report);
    send_u32(report, static_cast<std::uint32_t>(::getpid()));
  });
  auto port = child.next();
  auto listener = child.next();
  ASSERT_TRUE(port && listener) << "the child could not listen";

  // The child, the listener itself and this test process, an ancestor of both, each count as a
  // root whose tree holds the listener.
  for (pid_t root : {child.pid(), static_cast<pid_t>(*listener), ::getpid()})
    EXPECT_EQ(loopback_port_owner(static_cast<std::uint16_t>(*port), root).kind, Kind::Tree) << "root " << root;

  auto outside = loopback_port_owner(static_cast<std::uint16_t>(*port), sibling.pid());
  EXPECT_EQ(outside.kind, Kind::Other);
  EXPECT_EQ(pids_of(outside), std::vector<pid_t>{static_cast<pid_t>(*listener)});
  // users holds the single uid owning the socket, here the test's own.
  EXPECT_EQ(outside.users, std::vector<uid_t>{::getuid()});
}

INSTANTIATE_TEST_SUITE_P(, PortOwnerTree, ::testing::Values(1, 2), [](const auto& info) {
  return info.param == 1 ? "Child" : "Grandchild";
});

TEST(PortOwner, ThisProcessListeningIsOtherToAnUnrelatedTree) {
  Child unrelated;  // before the listener, so that it does not share it
  Fd listener(open_tcp({}));
  ASSERT_GE(listener.get(), 0);
  auto me = process_facts(::getpid());
  ASSERT_TRUE(me) << me.error();

  // An unrelated process, 0 and -1 as root all give Other, with this process as the only holder
  // and its name and executable taken from its own facts.
  for (pid_t root : {unrelated.pid(), 0, -1}) {
    SCOPED_TRACE("root " + std::to_string(root));
    auto owner = loopback_port_owner(port_of(listener.get()), root);
    EXPECT_EQ(owner.kind, Kind::Other);
    ASSERT_EQ(owner.holders.size(), 1u);
    EXPECT_EQ(owner.holders[0].pid, ::getpid());
    EXPECT_EQ(owner.holders[0].name, me->name);
    EXPECT_EQ(owner.holders[0].exe, me->exe);
    EXPECT_EQ(owner.users, std::vector<uid_t>{::getuid()});
    EXPECT_EQ(describe_port_holders(owner), "pid " + std::to_string(::getpid()) + " (" + me->name + ")");
  }
}

TEST(PortOwner, OneListenerOutsideTheTreeMakesItOther) {
  // The child and this process both listen on one port through SO_REUSEPORT. With the child as
  // root, only this process's socket lies outside its tree, and that alone makes the answer Other,
  // naming just this process.
  Child child([](int report) { listen_and_report(report, {.reuseport = true}); });
  auto port = child.next();
  ASSERT_TRUE(port) << "the child could not listen";
  Fd second(open_tcp({.reuseport = true}, static_cast<std::uint16_t>(*port)));
  ASSERT_GE(second.get(), 0) << std::strerror(errno);
  auto p = static_cast<std::uint16_t>(*port);

  auto owner = loopback_port_owner(p, child.pid());
  EXPECT_EQ(owner.kind, Kind::Other);
  EXPECT_EQ(pids_of(owner), std::vector<pid_t>{::getpid()});
  EXPECT_EQ(owner.users, std::vector<uid_t>{::getuid()});

  // This process is the child's parent, so with it as root both sockets lie in its tree.
  EXPECT_EQ(loopback_port_owner(p, ::getpid()).kind, Kind::Tree);

  auto no_tree = loopback_port_owner(p, 0);
  EXPECT_EQ(no_tree.kind, Kind::Other);
  auto pids = pids_of(no_tree);
  std::sort(pids.begin(), pids.end());
  // The order of holders is not checked, so the pids are sorted before comparing with both
  // processes.
  EXPECT_EQ(pids, (std::vector<pid_t>{std::min(::getpid(), child.pid()), std::max(::getpid(), child.pid())}));
  EXPECT_EQ(no_tree.users, std::vector<uid_t>{::getuid()});  // one entry for the two sockets
}

// The uid given to the other user's processes; the expected description names its account nobody.
constexpr uid_t nobody = 65534;

void become(uid_t uid) {
  // Supplementary groups and the gid are dropped while still root, before setuid gives that up. On
  // failure the child exits at once and reports nothing, which fails the test's next().
  if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(1);
}

TEST(PortOwner, AnotherUsersListenerIsNamedByWhatCanBeSeen) {
  // Only root can switch a child to another user, so the test needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a listener as another user";
  Child squatter([](int report) {
    become(nobody);
    listen_and_report(report);
  });
  auto port = squatter.next();
  ASSERT_TRUE(port) << "the child could not listen";
  auto p = static_cast<std::uint16_t>(*port);

  // Root sees the other user's files.
  auto owner = loopback_port_owner(p, 0);
  EXPECT_EQ(owner.kind, Kind::Other);
  EXPECT_EQ(owner.users, std::vector<uid_t>{nobody});
  ASSERT_EQ(owner.holders.size(), 1u);
  EXPECT_EQ(owner.holders[0].pid, squatter.pid());
  EXPECT_EQ(owner.holders[0].uid, nobody);
  // With the squatter itself as root, its own listener is Tree.
  EXPECT_EQ(loopback_port_owner(p, squatter.pid()).kind, Kind::Tree);

  // A third user sees only who owns the socket.
  Child observer([p](int report) {
    become(nobody - 1);
    auto seen = loopback_port_owner(p, 0);
    send_u32(report, static_cast<std::uint32_t>(seen.kind));
    send_u32(report, static_cast<std::uint32_t>(seen.holders.size()));
    send_u32(report, seen.users.empty() ? 0 : seen.users[0]);
    auto text = describe_port_holders(seen);
    (void)!::write(report, text.data(), text.size());
  });
  auto kind = observer.next(), holders = observer.next(), user = observer.next();
  ASSERT_TRUE(kind && holders && user) << "the observer did not answer";
  EXPECT_EQ(static_cast<Kind>(*kind), Kind::Other);
  // The observer cannot read the other user's processes, so no holder is listed, yet the socket's
  // owning user still is.
  EXPECT_EQ(*holders, 0u);
  EXPECT_EQ(*user, nobody);
  EXPECT_EQ(observer.rest(), "a program of user 65534 (nobody)");
}

struct HomeCase {
  const char* name;
  std::optional<std::string> home;
  fs::path expected;
};

void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

class AppDataRootRule : public ::testing::TestWithParam<HomeCase> {};

// The form that reads HOME and the form that takes the value directly must agree. A trailing slash
// is dropped. An empty HOME gives a relative path without "./". An unset value, invalid UTF-8 and
// an overlong encoding fall back to "./". Valid non-ASCII text is kept.
TEST_P(AppDataRootRule, FollowsHome) {
  const auto& c = GetParam();
  ScopedEnv home("HOME", c.home);
  // native() compares the exact text, so "Library/..." and "./Library/..." count as different
  // results.
  EXPECT_EQ(app_data_root("Carrowby Tessel").native(), c.expected.native());
  EXPECT_EQ(app_data_root_for(c.home, "Carrowby Tessel").native(), c.expected.native());
}

INSTANTIATE_TEST_SUITE_P(
    AppDataRoot, AppDataRootRule,
    ::testing::Values(
        HomeCase{"Set", "/home/tess", "/home/tess/Library/Application Support/Carrowby Tessel"},
        HomeCase{"TrailingSlash", "/home/tess/", "/home/tess/Library/Application Support/Carrowby Tessel"},
        HomeCase{"Empty", "", "Library/Application Support/Carrowby Tessel"},
        HomeCase{"Unset", std::nullopt, "./Library/Application Support/Carrowby Tessel"},
        HomeCase{"NotUtf8", "\xff", "./Library/Application Support/Carrowby Tessel"},
        HomeCase{"Overlong", "/home/\xc0\xaf", "./Library/Application Support/Carrowby Tessel"},
        HomeCase{"NonAscii", "/home/tess\xc3\xa9", "/home/tess\xc3\xa9/Library/Application Support/Carrowby Tessel"}),
    [](const auto& info) { return info.param.name; });

TEST(WebDataDir, UnderHomeByIdentifier) {
  ScopedEnv home("HOME", "/home/tess");
  // The folder is built from HOME and the identifier, ending in WebsiteData.
  EXPECT_EQ(web_data_dir("com.carrowby.tessel"), fs::path("/home/tess/Library/WebKit/com.carrowby.tessel/WebsiteData"));
}

struct DescribeCase {
  const char* name;
  PortOwner owner;
  std::string expected;
};

void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.name; }

class PortOwnerDescribe : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(PortOwnerDescribe, NamesWhatIsKnown) { EXPECT_EQ(describe_port_holders(GetParam().owner), GetParam().expected); }

// Builds facts with only pid and name set, the two fields the description uses for a process.
ProcessFacts process(pid_t pid, const char* name) {
  ProcessFacts p;
  p.pid = pid;
  p.name = name;
  return p;
}

// No account has this id.
constexpr uid_t unnamed = 3999999999u;

// Known processes are listed as "pid N (name)" and joined by commas. With no process known, the
// users are listed instead, each with its account name in parentheses when one exists, and joined
// by " or ". With neither known, the text says the program cannot be seen.
INSTANTIATE_TEST_SUITE_P(
    , PortOwnerDescribe,
    ::testing::Values(
        DescribeCase{"OneProcess", {Kind::Other, {process(4242, "python3")}, {0}}, "pid 4242 (python3)"},
        DescribeCase{"Processes",
                     {Kind::Other, {process(4242, "python3"), process(4243, "node")}, {0}},
                     "pid 4242 (python3), pid 4243 (node)"},
        DescribeCase{"NamedUser", {Kind::Other, {}, {0}}, "a program of user 0 (root)"},
        DescribeCase{"UnnamedUser", {Kind::Other, {}, {unnamed}}, "a program of user 3999999999"},
        DescribeCase{"Users", {Kind::Other, {}, {0, unnamed}}, "a program of user 0 (root) or user 3999999999"},
        DescribeCase{"Nothing", {Kind::Other, {}, {}}, "a program this user cannot see"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel
