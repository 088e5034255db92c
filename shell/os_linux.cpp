// The Linux answers of shell/os.hpp, from /proc.
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shell/os.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

fs::path proc_dir(pid_t pid) { return fs::path("/proc") / std::to_string(pid); }

Result<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(os_error(errno ? errno : EIO));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

Result<ProcessFacts> process_facts(pid_t pid) {
  if (pid <= 0) return fail(os_error(ESRCH));
  const auto dir = proc_dir(pid);
  auto stat = read_text(dir / "stat");
  if (!stat) return fail(os_error(ESRCH));
  // "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so it ends at the last ')'.
  auto open = stat->find('('), close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return fail(os_error(EIO));
  ProcessFacts facts;
  facts.pid = pid;
  facts.name = stat->substr(open + 1, close - open - 1);
  std::istringstream rest(stat->substr(close + 1));
  std::string field;
  // Fields from the state on, numbered from 3 as in proc(5): ppid is 4, starttime 22.
  for (int n = 3; n <= 22 && rest >> field; ++n) {
    if (n == 4) facts.ppid = static_cast<pid_t>(std::stol(field));
    if (n == 22) facts.start_time = std::stoull(field);
  }
  if (facts.start_time == 0) return fail(os_error(EIO));

  auto status = read_text(dir / "status");
  if (!status) return fail(status.error());
  auto uid_at = status->find("\nUid:");
  if (uid_at == std::string::npos) return fail(os_error(EIO));
  facts.uid = static_cast<uid_t>(std::stoul(status->substr(uid_at + 5)));

  // Another user's executable and command line may be closed to us; they stay empty then.
  std::error_code ec;
  facts.exe = fs::read_symlink(dir / "exe", ec);
  if (auto cmdline = read_text(dir / "cmdline"); cmdline && !cmdline->empty()) {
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

}  // namespace tessel
