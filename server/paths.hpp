#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace tessel {

inline constexpr std::string_view PRODUCT_NAME = "Carrowby Tessel";
inline constexpr std::string_view RUNTIME_VERSION = "0.1.0";

// HOME / "Library" / "Application Support" / "Carrowby Tessel", with "." for a HOME that is
// unset or not valid UTF-8. Read afresh on every call.
std::filesystem::path data_root();

// The rule itself, for a HOME value or its absence.
std::filesystem::path data_root_for(std::optional<std::string_view> home);

bool valid_utf8(std::string_view text);

}  // namespace tessel
