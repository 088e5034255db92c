/*
 * Resolves the application's data root from its product name.
 */
#include "product/paths.hpp"

#include "shell/os/os.hpp"

namespace tessel {

std::filesystem::path data_root() { return app_data_root(PRODUCT_NAME); }

}  // namespace tessel
