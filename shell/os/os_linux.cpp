// The Linux answers of shell/os.hpp, from /proc.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
// NB: glibc 2.36's header lacks the C linkage block, so C++ would look for mangled names.
extern "C" {
#include <sys/pidfd.h>
}
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>

#include "shell/os/environment.hpp"
#include "shell/os/files.hpp"
#include "shell/os/os.hpp"

#include "shell/base/text.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Path of a process's /proc folder: pid 42 gives /proc/42.
fs::path proc_dir(pid_t pid) { return fs::path("/proc") / std::to_string(pid); }

// The files of /proc and the user's folder settings are small.
Result<std::string> read_text(const fs::path& file) { return read_file(file, 1 << 20); }

// The parts of /proc/<pid>/stat that process_facts and all_processes need.
struct StatFields {
  pid_t ppid = 0;
  std::uint64_t start_time = 0;
  std::string name;
};

Result<StatFields> read_stat(pid_t pid) {
  auto stat = read_text(proc_dir(pid) / "stat");
  // Any read failure is reported as ESRCH, since a process that ended between listing and reading
  // has no stat file.
  if (!stat) return fail(os_error(ESRCH));
  // "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so it ends at the last ')'.
  auto open = stat->find('('), close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return fail(os_error(EIO));
  StatFields fields;
  // For "12 (my (odd) prog) S 1 ...", open is the first '(' and close the last ')', so name is "my
  // (odd) prog".
  fields.name = stat->substr(open + 1, close - open - 1);
  std::istringstream rest(stat->substr(close + 1));
  std::string field;
  // Fields from the state on, numbered from 3 as in proc(5): ppid is 4, starttime 22.
  for (int n = 3; n <= 22 && rest >> field; ++n) {
    if (n == 4) fields.ppid = static_cast<pid_t>(std::stol(field));
    if (n == 22) fields.start_time = std::stoull(field);
  }
  // A start time of 0 means field 22 was never reached, so the line is treated as malformed.
  if (fields.start_time == 0) return fail(os_error(EIO));
  return fields;
}

// A listening socket identified by its inode, which is how the entries of /proc/<pid>/fd name it,
// plus the user it belongs to.
struct Listener {
  std::uint64_t inode = 0;
  uid_t uid = 0;
};

using Address = std::array<unsigned char, 16>;

// The kernel prints an address as 32-bit words, each a host-order number, so a word's bytes in
// memory are the address's bytes in network order.
bool parse_address(std::string_view hex, Address& out, std::size_t& size) {
  // 8 hex digits are an IPv4 address and 32 an IPv6 one; size becomes the byte count, 4 or 16.
  if (hex.size() != 8 && hex.size() != 32) return false;
  size = hex.size() / 2;
  for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
    std::uint32_t value = 0;
    if (!parse_number(hex.substr(word * 8, 8), value, 16)) return false;
    // On a little-endian machine "0100007F" is the number 0x0100007F, stored as bytes 7F 00 00 01,
    // that is 127.0.0.1.
    std::memcpy(out.data() + word * 4, &value, 4);
  }
  return true;
}

bool takes_ipv4_loopback(const unsigned char* v4) {
  static constexpr unsigned char loopback[4] = {127, 0, 0, 1}, any[4] = {0, 0, 0, 0};
  return std::memcmp(v4, loopback, 4) == 0 || std::memcmp(v4, any, 4) == 0;
}

bool takes_loopback(const Address& address, std::size_t size) {
  if (size == 4) return takes_ipv4_loopback(address.data());
  static constexpr unsigned char mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // An IPv4-mapped address ::ffff:a.b.c.d is judged by its last four bytes.
  if (std::memcmp(address.data(), mapped_prefix, 12) == 0) return takes_ipv4_loopback(address.data() + 12);
  // The wildcard ::, unless it was made IPV6_V6ONLY, which only the socket diagnostics tell.
  return std::all_of(address.begin(), address.end(), [](unsigned char b) { return b == 0; });
}

// The LISTEN sockets on `port` that a connection to 127.0.0.1:<port> may reach, from the kernel's
// socket diagnostics. Nothing when the kernel cannot be asked.
std::optional<std::vector<Listener>> diagnosed_listeners(std::uint16_t port) {
  // When this netlink socket cannot be opened, nothing is returned and the caller reads the /proc
  // tables instead.
  Fd sock(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (sock.get() < 0) return std::nullopt;
  std::vector<Listener> out;
  // One dump request per family on the same socket, each read up to its NLMSG_DONE before the next
  // is sent.
  for (const auto family : {AF_INET, AF_INET6}) {
    struct {
      nlmsghdr header;
      inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // NLM_F_DUMP asks for every matching socket, spread over as many messages as needed.
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = static_cast<std::uint8_t>(family);
    ask.request.sdiag_protocol = IPPROTO_TCP;
    // idiag_states is a bit mask indexed by TCP state number, and TCP_LISTEN is 10.
    ask.request.idiag_states = 1u << 10;  // TCP_LISTEN
    // Ports in the request are in network byte order.
    ask.request.id.idiag_sport = htons(port);
    if (::send(sock.get(), &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask)) return std::nullopt;
    alignas(nlmsghdr) char buf[32768];
    for (bool done = false; !done;) {
      const ssize_t got = ::recv(sock.get(), buf, sizeof buf, 0);
      if (got < 0 && errno == EINTR) continue;
      // A closed socket (0) or any receive error but EINTR abandons the diagnostics.
      if (got <= 0) return std::nullopt;
      int left = static_cast<int>(got);
      // NLMSG_OK and NLMSG_NEXT walk the several messages one recv may hold, shrinking `left` as
      // they go.
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf); !done && NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        // An error reply makes the whole listing unusable, so the caller falls back to the tables.
        if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
        if (h->nlmsg_type == NLMSG_DONE) done = true;
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
        auto* msg = static_cast<inet_diag_msg*>(NLMSG_DATA(h));
        if (ntohs(msg->id.idiag_sport) != port) continue;  // older kernels filter by state only
        bool v6only = false;
        // The attributes follow the fixed inet_diag_msg inside the same message; their length is
        // the message length minus header and fixed part.
        int attrs_left = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *msg));
        for (auto* a = reinterpret_cast<rtattr*>(msg + 1); RTA_OK(a, attrs_left); a = RTA_NEXT(a, attrs_left))
          if (a->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(a) >= 1)
            v6only = *static_cast<std::uint8_t*>(RTA_DATA(a));
        // In network order, as the tables' addresses are read.
        Address address{};
        const std::size_t size = family == AF_INET ? 4 : 16;
        std::memcpy(address.data(), msg->id.idiag_src, size);
        // A v6-only socket cannot take IPv4 connections, and an inode of 0 could never be matched
        // against a process's descriptors.
        if (!v6only && takes_loopback(address, size) && msg->idiag_inode != 0)
          out.push_back({.inode = msg->idiag_inode, .uid = msg->idiag_uid});
      }
    }
  }
  // An empty list here means the kernel answered and nothing listens.
  return out;
}

// The LISTEN sockets in one of /proc/net/tcp and tcp6 that a connection to 127.0.0.1:<port> may reach.
void collect_listeners(const char* table, std::uint16_t port, std::vector<Listener>& out) {
  // A table that cannot be opened reads as empty and adds nothing.
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // Lines with fewer than ten fields are skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    // 0A is TCP_LISTEN's state number, in hex, in these tables.
    if (state != "0A") continue;
    auto colon = local.find(':');
    if (colon == std::string::npos) continue;
    std::uint16_t local_port = 0;
    Address address{};
    std::size_t size = 0;
    Listener listener;
    // The local field is hex "ADDRESS:PORT": "0100007F:1F90" is port 8080 on 127.0.0.1. A part
    // that fails to parse, another port, a non-loopback address or inode 0 skips the line.
    if (!parse_number(std::string_view(local).substr(colon + 1), local_port, 16) || local_port != port ||
        !parse_address(std::string_view(local).substr(0, colon), address, size) || !takes_loopback(address, size) ||
        !parse_number(uid, listener.uid) || !parse_number(inode, listener.inode) || listener.inode == 0)
      continue;
    out.push_back(listener);
  }
}

// Calls `on_socket(inode)` for every socket among `pid`'s open files. A process that is gone, or
// whose files this user may not see, has none.
template <class F>
void for_each_socket(pid_t pid, F&& on_socket) {
  // Each entry of /proc/<pid>/fd is a link whose target names what that descriptor is open on.
  DIR* dir = ::opendir((proc_dir(pid) / "fd").c_str());
  if (!dir) return;
  constexpr std::string_view prefix = "socket:[";
  while (auto* entry = ::readdir(dir)) {
    char target[64];
    auto n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target);
    // A target filling the whole buffer may have been truncated, so it is skipped; socket targets
    // fit well within 64 bytes.
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) continue;
    std::string_view link(target, static_cast<std::size_t>(n));
    if (!link.starts_with(prefix) || !link.ends_with(']')) continue;
    std::uint64_t inode = 0;
    // For "socket:[123456]" the digits between the brackets give inode 123456.
    if (parse_number(link.substr(prefix.size(), link.size() - prefix.size() - 1), inode)) on_socket(inode);
  }
  ::closedir(dir);
}

// Every process now, with its parent.
std::vector<std::pair<pid_t, pid_t>> all_processes() {
  std::vector<std::pair<pid_t, pid_t>> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (auto* entry = ::readdir(dir)) {
    pid_t pid = 0;
    // Only numeric entries of /proc are processes; names such as self fail the parse.
    if (!parse_number(std::string_view(entry->d_name), pid) || pid <= 0) continue;
    // A process that ended before its stat was read is left out.
    if (auto stat = read_stat(pid)) out.emplace_back(pid, stat->ppid);
  }
  ::closedir(dir);
  return out;
}

// Depth-first over the snapshot: each child found becomes a parent to search in turn, the root is
// never included, and the find check keeps a pid from being added twice.
std::vector<pid_t> descendants(pid_t root, const std::vector<std::pair<pid_t, pid_t>>& processes) {
  std::vector<pid_t> out;
  std::vector<pid_t> parents{root};
  while (!parents.empty()) {
    pid_t parent = parents.back();
    parents.pop_back();
    for (auto [pid, ppid] : processes)
      if (ppid == parent && pid != root && std::find(out.begin(), out.end(), pid) == out.end()) {
        out.push_back(pid);
        parents.push_back(pid);
      }
  }
  return out;
}

std::string user_text(uid_t uid) {
  std::string text = "user " + std::to_string(uid);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may give -1 when there is no fixed size, so 1024 bytes is the start then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int err;
  // ERANGE means the buffer was too small: it doubles, 1024, 2048, 4096 and on, and stops growing
  // once it reaches 1 MiB.
  while ((err = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // Without a passwd entry the text is "user 1000"; with one, "user 1000 (name)".
  if (err == 0 && found && found->pw_name) text += std::string(" (") + found->pw_name + ")";
  return text;
}

// The home folder of this process's user account, as the user database has it.
std::optional<fs::path> account_home() {
  const passwd* pw = ::getpwuid(::getuid());
  // No entry, or one without a home directory, gives nothing.
  if (!pw || !pw->pw_dir) return std::nullopt;
  return fs::path(pw->pw_dir);
}

}  // namespace

Result<ProcessFacts> process_facts(pid_t pid) {
  // Zero and negative pids name no single process, so they are reported as missing.
  if (pid <= 0) return fail(os_error(ESRCH));
  const auto dir = proc_dir(pid);
  auto stat = read_stat(pid);
  if (!stat) return fail(stat.error());
  ProcessFacts facts;
  facts.pid = pid;
  facts.ppid = stat->ppid;
  facts.start_time = stat->start_time;
  facts.name = std::move(stat->name);

  auto status = read_text(dir / "status");
  if (!status) return fail(status.error());
  // The "\n" anchors the match to a line start; the first number after "Uid:" is the real user id,
  // and stoul skips the tab before it.
  auto uid_at = status->find("\nUid:");
  if (uid_at == std::string::npos) return fail(os_error(EIO));
  facts.uid = static_cast<uid_t>(std::stoul(status->substr(uid_at + 5)));

  // Another user's executable and command line may be closed to us; they stay empty then.
  std::error_code ec;
  // On failure ec is set and exe stays empty, with no exception thrown.
  facts.exe = fs::read_symlink(dir / "exe", ec);
  if (auto cmdline = read_text(dir / "cmdline"); cmdline && !cmdline->empty()) {
    // Arguments are separated by NUL bytes: "ls\0-l\0" becomes {"ls", "-l"}, and a last argument
    // without a trailing NUL still counts.
    std::size_t start = 0;
    while (start < cmdline->size()) {
      auto end = cmdline->find('\0', start);
      if (end == std::string::npos) end = cmdline->size();
      facts.argv.push_back(cmdline->substr(start, end - start));
      start = end + 1;
    }
  }
  return facts;
}

PortOwner loopback_port_owner(std::uint16_t port, pid_t root, PortListing listing) {
  std::vector<Listener> outside;
  // ProcTables skips the diagnostics; diagnostics that fail also lead to the tables.
  auto diagnosed = listing == PortListing::Diagnostics ? diagnosed_listeners(port) : std::nullopt;
  if (diagnosed) {
    outside = std::move(*diagnosed);
  } else {
    collect_listeners("/proc/net/tcp", port, outside);
    collect_listeners("/proc/net/tcp6", port, outside);
  }
  PortOwner owner;
  // Nothing listening gives Kind::Nobody, with no process read.
  if (outside.empty()) return owner;

  // Removes from `outside` every listener whose inode is among pid's descriptors, so what remains
  // is held by processes not yet checked.
  auto drop_held = [&](pid_t pid) {
    for_each_socket(pid, [&](std::uint64_t inode) {
      std::erase_if(outside, [&](const Listener& l) { return l.inode == inode; });
    });
  };
  std::vector<std::pair<pid_t, pid_t>> processes;
  std::vector<pid_t> tree;
  // With root of 0 or less there is no tree, so any listener leads to Other.
  if (root > 0) {
    // The server holds its own listener, so the whole process table is seldom read.
    drop_held(root);
    tree.push_back(root);
    if (!outside.empty()) {
      // The snapshot is kept so the holder search below need not read /proc again.
      processes = all_processes();
      for (pid_t pid : descendants(root, processes)) {
        tree.push_back(pid);
        drop_held(pid);
        // Stops once every listener is accounted for, leaving the rest of the tree unread.
        if (outside.empty()) break;
      }
    }
    if (outside.empty()) {
      owner.kind = PortOwner::Kind::Tree;
      return owner;
    }
  }

  owner.kind = PortOwner::Kind::Other;
  for (const auto& l : outside)
    if (std::find(owner.users.begin(), owner.users.end(), l.uid) == owner.users.end()) owner.users.push_back(l.uid);
  if (processes.empty()) processes = all_processes();
  for (auto [pid, ppid] : processes) {
    // The tree's own sockets were already dropped, so its members are not searched as holders.
    if (std::find(tree.begin(), tree.end(), pid) != tree.end()) continue;
    bool holds = false;
    for_each_socket(pid, [&](std::uint64_t inode) {
      holds = holds || std::any_of(outside.begin(), outside.end(), [&](const Listener& l) { return l.inode == inode; });
    });
    if (!holds) continue;
    // A holder that ended or cannot be read is left out, so holders may be empty while users is
    // not.
    if (auto facts = process_facts(pid)) owner.holders.push_back(std::move(*facts));
  }
  return owner;
}

std::string describe_port_holders(const PortOwner& owner) {
  std::string text;
  auto add = [&](const std::string& part, const char* separator) {
    if (!text.empty()) text += separator;
    text += part;
  };
  // Holders come first, joined by ", " as in "pid 10 (a), pid 11 (b)"; users are named only when
  // no holder is.
  for (const auto& p : owner.holders) add("pid " + std::to_string(p.pid) + " (" + p.name + ")", ", ");
  if (!text.empty()) return text;
  for (uid_t uid : owner.users) add(user_text(uid), " or ");
  // Users are joined by " or ", as in "a program of user 0 (root) or user 1000".
  if (!text.empty()) return "a program of " + text;
  return "a program this user cannot see";
}

Result<fs::path> executable_path() {
  std::error_code ec;
  // /proc/self/exe links to the running binary, so reading the link gives its path.
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error(ec.value()));
  return exe;
}

Result<fs::path> bundle_resource_dir() {
  auto exe = executable_path();
  if (!exe) return fail(exe.error());
  // From <bundle>/Contents/MacOS/app the parent is .../MacOS, and normalising
  // .../MacOS/../Resources gives <bundle>/Contents/Resources.
  return (exe->parent_path() / ".." / "Resources").lexically_normal();
}

fs::path app_data_root_for(std::optional<std::string_view> home, std::string_view product_name) {
  // A HOME that is not valid UTF-8 is treated like an unset one.
  fs::path base = home && valid_utf8(*home) ? fs::path(*home) : ".";
  return base / "Library" / "Application Support" / product_name;
}

fs::path app_data_root(std::string_view product_name) {
  const char* home = std::getenv("HOME");
  return app_data_root_for(home ? std::optional<std::string_view>(home) : std::nullopt, product_name);
}

fs::path web_data_dir(std::string_view identifier) {
  // HOME as it is, even empty; "/" when nothing names a home, as GLib has it.
  const char* home = std::getenv("HOME");
  fs::path base = home ? fs::path(home) : account_home().value_or("/");
  return base / "Library" / "WebKit" / identifier / "WebsiteData";
}

std::optional<fs::path> user_dirs_entry(std::string_view text, std::string_view key, const fs::path& home) {
  std::istringstream lines{std::string(text)};
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(lines, line)) {
    std::string_view l = line;
    // Leading spaces and tabs are dropped; a line of only blanks becomes empty, as npos is capped
    // to the size.
    l.remove_prefix(std::min(l.find_first_not_of(" \t"), l.size()));
    // The key must be followed at once by =", so a longer key or a space before = does not match.
    if (!l.starts_with(key) || !l.substr(key.size()).starts_with("=\"")) continue;
    l.remove_prefix(key.size() + 2);
    // The value ends at the last quote on the line.
    const auto end = l.rfind('"');
    if (end == std::string_view::npos) continue;
    std::string value;
    for (std::size_t i = 0; i < end; ++i) {
      // A backslash makes the next character literal, so \" gives a quote; a backslash right
      // before the closing quote is kept as it is.
      if (l[i] == '\\' && i + 1 < end) ++i;
      value += l[i];
    }
    // Either "$HOME/…" or an absolute path; the last entry counts, as for the shell that reads it.
    if (value == "$HOME" || value.starts_with("$HOME/"))
      found = home / value.substr(std::min<std::size_t>(6, value.size()));
    else if (value.starts_with('/')) found = fs::path(value);
  }
  // Normalising turns $HOME/./Music into <home>/Music.
  if (found) found = found->lexically_normal();
  return found;
}

std::optional<fs::path> user_folder(UserFolder folder) {
  // The user's folders, not one the backend set for its engine alone (XDG_RUNTIME_DIR).
  auto env_path = [](const char* name) -> std::optional<fs::path> {
    auto value = start_variable(name);
    // The base-directory rules ignore a relative value.
    if (!value || !value->starts_with('/')) return std::nullopt;
    return fs::path(*value);
  };
  auto home_found = env_path("HOME");
  // An unset or relative HOME falls back to the user database.
  if (!home_found) home_found = account_home();
  // Without any home no folder is given, Temp included.
  if (!home_found) return std::nullopt;
  const fs::path home = *home_found;
  // An unset or relative XDG variable gives the folder under home: no XDG_CACHE_HOME gives
  // <home>/.cache.
  auto base = [&](const char* name, const char* fallback) { return env_path(name).value_or(home / fallback); };
  auto special = [&](std::string_view key) -> std::optional<fs::path> {
    // The user-dirs file is read afresh on every lookup.
    auto text = read_text(base("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    auto path = text ? user_dirs_entry(*text, key, home) : std::nullopt;
    // The desktop folder is the one with a fallback in the user-dirs rules.
    if (!path && key == "XDG_DESKTOP_DIR") return home / "Desktop";
    return path;
  };
  switch (folder) {
    case UserFolder::Home: return home;
    case UserFolder::Cache: return base("XDG_CACHE_HOME", ".cache");
    case UserFolder::Config: return base("XDG_CONFIG_HOME", ".config");
    case UserFolder::Data:
    // Data and LocalData give the same folder here.
    case UserFolder::LocalData: return base("XDG_DATA_HOME", ".local/share");
    case UserFolder::Executable: return base("XDG_BIN_HOME", ".local/bin");
    case UserFolder::Font: return base("XDG_DATA_HOME", ".local/share") / "fonts";
    // No fallback: without an absolute XDG_RUNTIME_DIR the result is nothing.
    case UserFolder::Runtime: return env_path("XDG_RUNTIME_DIR");
    case UserFolder::Temp: return env_path("TMPDIR").value_or("/tmp");
    case UserFolder::Audio: return special("XDG_MUSIC_DIR");
    case UserFolder::Desktop: return special("XDG_DESKTOP_DIR");
    case UserFolder::Document: return special("XDG_DOCUMENTS_DIR");
    case UserFolder::Download: return special("XDG_DOWNLOAD_DIR");
    case UserFolder::Picture: return special("XDG_PICTURES_DIR");
    case UserFolder::Public: return special("XDG_PUBLICSHARE_DIR");
    case UserFolder::Template: return special("XDG_TEMPLATES_DIR");
    case UserFolder::Video: return special("XDG_VIDEOS_DIR");
  }
  return std::nullopt;
}

int rename_no_replace(const fs::path& from, const fs::path& to) {
  // With RENAME_NOREPLACE the call fails with EEXIST instead of replacing; errno is read right
  // after the call.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

void name_this_thread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

// An argument of 0 keeps no extra padding at the top of the heap.
void release_free_memory() { ::malloc_trim(0); }

std::optional<ProcessHandle> ProcessHandle::open(pid_t pid) {
  // pidfd_open fails for a pid with no process, among other errors, and nothing is returned then.
  Fd fd(::pidfd_open(pid, 0));
  if (fd.get() < 0) return std::nullopt;
  return ProcessHandle(std::move(fd));
}

bool ProcessHandle::kill() { return ::pidfd_send_signal(fd_.get(), SIGKILL, nullptr, 0) == 0; }

void ProcessHandle::wait_ended(std::chrono::milliseconds limit) {
  // A pidfd is readable once its process has ended.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The time left is recomputed each round, so an interrupted poll does not restart the full
    // wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd ended{.fd = fd_.get(), .events = POLLIN, .revents = 0};
    int ready = ::poll(&ended, 1, static_cast<int>(left.count()));
    // Returns on readiness, timeout or any error but EINTR; only an interrupted poll loops.
    if (ready >= 0 || errno != EINTR) return;
  }
}

namespace {
// A pidfd, so that the kill can never reach a process that got the pid later.
std::atomic<int> last_resort_victim{-1};
}  // namespace

void kill_at_last_resort(ProcessHandle process) {
  // exchange swaps in the new descriptor and returns the earlier one in one step, so two callers
  // cannot both close the same one.
  const int earlier = last_resort_victim.exchange(process.fd_.release());
  if (earlier >= 0) ::close(earlier);
}

void last_resort_exit(int code) {
  // Only a load: the descriptor stays set, since this process ends right after.
  if (const int victim = last_resort_victim.load(); victim >= 0) ::pidfd_send_signal(victim, SIGKILL, nullptr, 0);
  // _exit skips atexit handlers and stdio flushing, so stderr is flushed by hand and the folders
  // of make_private_temp_dir are left behind.
  std::fflush(stderr);
  ::_exit(code);
}

Result<Pipe> cloexec_pipe(PipeMode mode) {
  int ends[2];
  // pipe2 sets the flags on both ends in the same call that makes them.
  if (::pipe2(ends, O_CLOEXEC | (mode == PipeMode::Nonblocking ? O_NONBLOCK : 0)) != 0) return fail(os_error(errno));
  return Pipe{.read = Fd(ends[0]), .write = Fd(ends[1])};
}

Result<Fd> cloexec_socket(int domain, int type) {
  // SOCK_CLOEXEC is or-ed into the type, so callers pass just the socket type.
  Fd fd(::socket(domain, type | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return fail(os_error(errno));
  return fd;
}

// Gives 0 or the errno, which stays readable in a forked child before exec.
int child_die_with_parent() { return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 ? 0 : errno; }

void child_close_on_exec_from(int first, long limit) {
  // CLOSE_RANGE_CLOEXEC marks every descriptor from `first` upward in one call without closing
  // any.
  if (::close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11 lack the flag: mark them one by one.
  for (long fd = first; fd < limit; ++fd) {
    int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    // Descriptors that are not open fail F_GETFD and are skipped; only those below `limit` are
    // reached.
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace tessel
