/*
 * Builds the program's fixed context and parses semantic versions. parse_semver splits off the
 * build metadata at the first "+", then the pre-release at the first "-". It checks both as
 * dot-separated identifiers and reads major, minor and patch from what remains. build_context
 * refuses a version that fails this, then fills in identity, window, policy, icon and permissions.
 */
#include "config/app_config.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace velmora::config {

namespace {

constexpr std::string_view kProductName = "Quorvel";
constexpr std::string_view kVersion = "1.0.0";
constexpr std::string_view kIdentifier = "com.wendrix.quorvel";

// A numeric identifier: digits only, no leading zero unless it is "0".
std::optional<unsigned> numeric(std::string_view s) {
  // Leading zeros are refused, so "01" fails while "0" and "10" pass.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also fails on a sign, on a value too large for unsigned, and when characters are
  // left over, as in "3a".
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  size_t i = 0;
  // The loop runs until i == size, so a trailing dot produces an empty identifier: "rc." fails, as
  // does "a..b".
  while (i <= s.size()) {
    size_t j = s.find('.', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view id = s.substr(i, j - i);
    if (id.empty()) return false;
    bool all_digits = true;
    for (char c : id) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alnum && c != '-') return false;
      if (c < '0' || c > '9') all_digits = false;
    }
    // Only pre-release identifiers follow the leading-zero rule: a pre-release "rc.01" is refused,
    // while a build "exp.01" is accepted.
    if (numeric_rule && all_digits && id.size() > 1 && id[0] == '0') return false;
    i = j + 1;
  }
  return true;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata is split off first because it may itself contain "-". In "1.0.0-rc.1+build-5"
  // the build is "build-5" and the pre-release is "rc.1".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return std::nullopt;
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return std::nullopt;
    core = core.substr(0, dash);
  }
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    size_t j = core.find('.', i);
    if (k < 2 && j == std::string_view::npos) return std::nullopt;
    if (k == 2) j = core.size();
    auto n = numeric(core.substr(i, j - i));
    if (!n) return std::nullopt;
    *parts[k] = *n;
    i = j + 1;
  }
  return v;
}

bool Permissions::is_granted(std::string_view command) const {
  return std::find(granted.begin(), granted.end(), command) != granted.end();
}

AppContext build_context(const AssetTable& assets) { return build_context(assets, kVersion); }

AppContext build_context(const AssetTable& assets, std::string_view version_text) {
  auto version = parse_semver(version_text);
  if (!version)
    throw std::runtime_error("invalid version \"" + std::string(version_text) + "\": not a semantic version");
  AppContext ctx;
  ctx.identity = {std::string(kProductName), std::string(version_text), *version, std::string(kIdentifier)};
  ctx.package = {std::string(kProductName), *version, "", "", "velmora"};
  ctx.windows.push_back(WindowConfig{});
  ctx.policy = std::string(content_security_policy());
  ctx.content_filter_json = std::string(content_filter_rules());
  ctx.default_icon.width = 32;
  ctx.default_icon.height = 32;
  ctx.default_icon.rgba.reserve(32 * 32 * 4);
  // A 32×32 icon of a single opaque colour, four bytes per pixel, 4096 bytes in all.
  for (int i = 0; i < 32 * 32; ++i) ctx.default_icon.rgba.insert(ctx.default_icon.rgba.end(), {0x4F, 0x46, 0xE5, 0xFF});
  // Only the address is kept, so the asset table must outlive the context.
  ctx.assets = &assets;
  ctx.permissions.window_label = "main";
  ctx.permissions.granted = {"plugin:dialog|save", "plugin:dialog|message", "plugin:dialog|confirm",
                             "plugin:fs|write_file"};
  return ctx;
}

}  // namespace velmora::config
