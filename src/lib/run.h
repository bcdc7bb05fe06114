#pragma once

namespace velmora {

// Starts the shell; ends the process with the shell's exit code.
[[noreturn]] void run();

}  // namespace velmora
