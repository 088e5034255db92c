#pragma once
// The app's own facts about its files; where a system keeps them is shell/os's.
#include <filesystem>
#include <string_view>

#include "product/identity.hpp"

namespace tessel {

// A build with another version gets a runtime folder of its own beside the old ones.
inline constexpr std::string_view RUNTIME_VERSION = APP_VERSION;

// The system's data root for PRODUCT_NAME (app_data_root): HOME / "Library" /
// "Application Support" / "Carrowby Tessel". Read afresh on every call.
std::filesystem::path data_root();

}  // namespace tessel
