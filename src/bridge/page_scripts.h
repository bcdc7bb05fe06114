#pragma once
// The page-side scripts the shell injects, embedded from their .js files at build time.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::scripts {

std::string_view bridge();  // defines installBridge(win, token)
std::string_view dialog();  // defines installDialogs(win)
std::string_view drop();    // defines installDropFix(win, token)

// One source for the top frame, so the bridge is always in place before any service script.
std::string compose(std::string_view token, const std::vector<std::string>& service_scripts);

// A fresh random token for this run (hex).
std::string make_token();

}  // namespace velmora::scripts
