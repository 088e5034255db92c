#include "product/paths.hpp"

#include <cstdlib>

#include "shell/base/text.hpp"

namespace tessel {

std::filesystem::path data_root_for(std::optional<std::string_view> home) {
  std::filesystem::path base = home && valid_utf8(*home) ? std::filesystem::path(*home) : ".";
  return base / "Library" / "Application Support" / PRODUCT_NAME;
}

std::filesystem::path data_root() {
  const char* home = std::getenv("HOME");
  return data_root_for(home ? std::optional<std::string_view>(home) : std::nullopt);
}

}  // namespace tessel
