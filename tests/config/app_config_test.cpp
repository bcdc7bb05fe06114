/*
 * Tests the configuration module. parse_semver is checked against a table of accepted and rejected
 * version texts. build_context over the embedded asset table is checked for its fixed identity,
 * its single window, its default icon and the commands the page may call. content_security_policy
 * is checked for the order of its directives and for having no https or wss source. build_context
 * also takes a version text, and a malformed one makes it throw.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/app_config.h"

using namespace velmora::config;

TEST(SemVer, ParsesValidVersionsAndRejectsTheRest) {
  struct Case {
    const char* text;
    std::optional<SemVer> parsed;
  };
  // Rejected texts include a missing or extra number, a leading zero in a core number or in a
  // numeric prerelease part, an empty prerelease or build part, an empty dot-separated part, a
  // prefix, a trailing space and an eleven-digit major number. The accepted texts show that
  // hyphens stay inside the prerelease part and that a build part may start with zeros.
  const Case cases[] = {
      {"1.0.0", SemVer{1, 0, 0, "", ""}},
      {"0.12.345", SemVer{0, 12, 345, "", ""}},
      {"1.2.3-rc.1", SemVer{1, 2, 3, "rc.1", ""}},
      {"1.2.3-alpha-2+build.7", SemVer{1, 2, 3, "alpha-2", "build.7"}},
      {"1.2.3+001", SemVer{1, 2, 3, "", "001"}},
      {"1.0", std::nullopt},
      {"1", std::nullopt},
      {"", std::nullopt},
      {"01.0.0", std::nullopt},
      {"1.0.0.0", std::nullopt},
      {"1.0.0-", std::nullopt},
      {"1.0.0-01", std::nullopt},
      {"1.0.0-a..b", std::nullopt},
      {"1.0.0+", std::nullopt},
      {"v1.0.0", std::nullopt},
      {"1.0.x", std::nullopt},
      {"1.0.0 ", std::nullopt},
      {"99999999999.0.0", std::nullopt},
  };
  // The streamed text names the input, so a failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(parse_semver(c.text), c.parsed) << c.text;
}

TEST(Context, HoldsTheFixedConfiguration) {
  const AssetTable& assets = embedded_assets();
  const AppContext ctx = build_context(assets);
  EXPECT_EQ(ctx.identity.product_name, "Quorvel");
  EXPECT_EQ(ctx.identity.version, (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(ctx.package.crate_name, "velmora");
  EXPECT_EQ(ctx.package.version, ctx.identity.version);
  EXPECT_FALSE(ctx.identity.identifier.empty());
  // The context keeps the address of the table it was given, so the pointer must equal that
  // table's address.
  EXPECT_EQ(ctx.assets, &assets);

  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Quorvel");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 800);
  EXPECT_EQ(w.min_height, 600);
  // Both maxima are tested as truth values, so each must be unset or zero.
  EXPECT_FALSE(w.max_width || w.max_height);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations);
  EXPECT_FALSE(w.zoom_hotkeys || w.devtools || w.incognito || w.fullscreen || w.centered);
  EXPECT_FALSE(w.drag_drop_handled_by_shell);

  EXPECT_EQ(ctx.default_icon.width, 32u);
  EXPECT_EQ(ctx.default_icon.height, 32u);
  // 32 by 32 pixels at four bytes each gives 4096 bytes.
  ASSERT_EQ(ctx.default_icon.rgba.size(), 4096u);
  // Steps four bytes at a time so every pixel's four channels are checked. ASSERT stops at the
  // first bad pixel instead of reporting up to 1024 failures.
  for (size_t i = 0; i < ctx.default_icon.rgba.size(); i += 4) {
    ASSERT_EQ(ctx.default_icon.rgba[i], 0x4F);
    ASSERT_EQ(ctx.default_icon.rgba[i + 1], 0x46);
    ASSERT_EQ(ctx.default_icon.rgba[i + 2], 0xE5);
    ASSERT_EQ(ctx.default_icon.rgba[i + 3], 0xFF);
  }
}

TEST(Context, GrantsExactlyTheFourPageCommands) {
  const AppContext ctx = build_context(embedded_assets());
  EXPECT_EQ(ctx.permissions.window_label, "main");
  for (const char* granted :
       {"plugin:dialog|save", "plugin:dialog|message", "plugin:dialog|confirm", "plugin:fs|write_file"})
    EXPECT_TRUE(ctx.permissions.is_granted(granted)) << granted;
  // Near-misses such as a trailing space, a trailing newline and the empty string are refused, so
  // a grant must match the whole name exactly.
  for (const char* refused : {"plugin:dialog|open", "plugin:dialog|ask", "plugin:fs|read_file", "plugin:fs|remove",
                              "plugin:window|close", "plugin:dialog|save ", "", "plugin:fs|write_file\n"})
    EXPECT_FALSE(ctx.permissions.is_granted(refused)) << refused;
  // With four granted names checked and a size of four, no extra grant can be present.
  EXPECT_EQ(ctx.permissions.granted.size(), 4u);
}

TEST(Context, MalformedVersionFailsContextBuilding) {
  // "1.0" is one of the texts parse_semver rejects, so context building fails. A valid prerelease
  // version still builds.
  EXPECT_THROW(build_context(embedded_assets(), "1.0"), std::runtime_error);
  EXPECT_NO_THROW(build_context(embedded_assets(), "2.3.4-beta"));
}

TEST(Policy, KeepsTheConfiguredDirectivesInOrder) {
  const std::string policy(content_security_policy());
  const char* order[] = {"default-src ", "connect-src ", "style-src ", "img-src ", "media-src ", "script-src "};
  // last starts at 0, so the first directive may be anywhere. Each later directive must start at
  // or after the one before it.
  size_t last = 0;
  for (const char* d : order) {
    const size_t at = policy.find(d);
    ASSERT_NE(at, std::string::npos) << d;
    EXPECT_GE(at, last) << d;
    last = at;
  }
  // The policy may contain neither text anywhere, in any directive.
  EXPECT_EQ(policy.find("https"), std::string::npos);
  EXPECT_EQ(policy.find("wss"), std::string::npos);
}
