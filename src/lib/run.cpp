/*
 * Runs the shell on the platform backend, flushes stdout, then exits with the shell's code.
 */
#include "lib/run.h"

#include <cstdlib>
#include <iostream>

#include "lib/shell_assets.h"
#include "lib/startup.h"
#include "platform/platform.h"

namespace velmora {

void run() {
  auto platform = platform::make_platform();
  int code = run_app(
      *platform, [] { return config::build_context(shell_assets()); }, std::cerr);
  std::cout.flush();
  std::exit(code);
}

}  // namespace velmora
