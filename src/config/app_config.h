#pragma once
// The fixed description of the program: identity, the one window, the page's policy and
// permissions, the default icon. Data only; built once on the context-building thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"

namespace velmora::config {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre_release, build;
  bool operator==(const SemVer&) const = default;
};
std::optional<SemVer> parse_semver(std::string_view text);

struct Identity {
  std::string product_name;
  std::string version_text;
  SemVer version;
  std::string identifier;  // names the web view's data folder
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors, description;
  std::string crate_name;  // "velmora"
};

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  bool create_at_start = true;
  std::string title = "Quorvel";
  double width = 1200, height = 800;
  double min_width = 800, min_height = 600;
  std::optional<double> max_width, max_height;
  bool centered = false;
  bool visible = true, focused = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, skip_taskbar = false;
  bool content_protected = false, prevent_overflow = false, shadow = true;
  bool drag_drop_handled_by_shell = false;  // dropped files go to the page
  bool zoom_hotkeys = false, incognito = false, devtools = false;
  bool use_https_scheme = false;  // plain local origin, so plain-HTTP servers work
};

struct Icon {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};

struct Permissions {
  std::string window_label;          // "main"
  std::vector<std::string> granted;  // the four command ids
  bool is_granted(std::string_view command) const;
};

struct AppContext {
  Identity identity;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string policy;               // the configured content security policy text
  std::string content_filter_json;  // narrows the policy's broad plain-scheme sources
  Icon default_icon;
  const AssetTable* assets = nullptr;
  Permissions permissions;
};

// The policy as configured; see security_policy.cpp for how the 192.168 network is reached.
std::string_view content_security_policy();
std::string_view content_filter_rules();

// Throws std::runtime_error when the configuration is malformed (a version that is not semver).
AppContext build_context(const AssetTable& assets);
AppContext build_context(const AssetTable& assets, std::string_view version_text);

}  // namespace velmora::config
