#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "product/identity.hpp"

namespace tessel {

// A build with another version gets a runtime folder of its own beside the old ones.
inline constexpr std::string_view RUNTIME_VERSION = APP_VERSION;

// HOME / "Library" / "Application Support" / "Carrowby Tessel", with "." for a HOME that is
// unset or not valid UTF-8. Read afresh on every call.
std::filesystem::path data_root();

// The rule itself, for a HOME value or its absence.
std::filesystem::path data_root_for(std::optional<std::string_view> home);

}  // namespace tessel
