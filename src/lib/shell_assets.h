#pragma once
#include "config/asset_table.h"

namespace velmora {

// The table the shell serves: the UI's in the product, a fixture page in the test executable.
const config::AssetTable& shell_assets();

}  // namespace velmora
