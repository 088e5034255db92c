// The one helper backend.hpp declares: backends show an entry's accelerator in their own terms.
#include "shell/core/backend.hpp"

namespace tessel {

AcceleratorParts accelerator_parts(std::string_view accelerator) {
  AcceleratorParts parts;
  for (std::size_t plus; (plus = accelerator.find('+')) != std::string_view::npos && plus + 1 < accelerator.size();) {
    parts.modifiers.emplace_back(accelerator.substr(0, plus));
    accelerator.remove_prefix(plus + 1);
  }
  parts.key = accelerator;
  return parts;
}

}  // namespace tessel
