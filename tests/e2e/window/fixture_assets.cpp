// The window tests' executable serves the fixture page instead of the UI.
#include "lib/shell_assets.h"

const velmora::config::AssetTable& window_fixture_assets();

namespace velmora {
const config::AssetTable& shell_assets() { return window_fixture_assets(); }
}  // namespace velmora
