#include "server/output_tail.hpp"

namespace tessel {

void OutputTail::append(std::string_view bytes) {
  std::lock_guard guard(mu_);
  if (bytes.size() >= OUTPUT_TAIL_BYTES) {
    kept_.assign(bytes.substr(bytes.size() - OUTPUT_TAIL_BYTES));
    cut_ = true;
    return;
  }
  kept_.append(bytes);
  if (kept_.size() > OUTPUT_TAIL_BYTES) {
    kept_.erase(0, kept_.size() - OUTPUT_TAIL_BYTES);
    cut_ = true;
  }
}

std::string OutputTail::text() const {
  std::lock_guard guard(mu_);
  return kept_;
}

std::string OutputTail::last_lines(std::size_t count) const {
  std::lock_guard guard(mu_);
  std::string_view all = kept_;
  // The first line may have lost its start to the limit.
  if (cut_) {
    auto newline = all.find('\n');
    if (newline != std::string_view::npos) all.remove_prefix(newline + 1);
  }
  // Back from the end to the break before each line kept; a final break ends the last line.
  std::size_t before = all.size() - (all.ends_with('\n') ? 1 : 0), start = 0;
  for (std::size_t lines = 0; lines < count && before > 0; ++lines) {
    auto newline = all.rfind('\n', before - 1);
    if (newline == std::string_view::npos) {
      start = 0;
      break;
    }
    start = newline + 1;
    before = newline;
  }
  return std::string(all.substr(start));
}

}  // namespace tessel
