/*
 * Hands the shell the table generated at build time.
 */
#include "lib/shell_assets.h"

namespace velmora {

const config::AssetTable& shell_assets() { return config::embedded_assets(); }

}  // namespace velmora
