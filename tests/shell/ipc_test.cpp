// Reserved paths of our origin, decoding of the page's headers, and navigation targets.

#include <gtest/gtest.h>

#include "bridge/drop_registry.h"
#include "bridge/ipc.h"
#include "bridge/page_scripts.h"

namespace velmora {
namespace {

using bridge::ShellPath;

// A URI with the kind and argument classify must return for it.
struct ClassifyCase {
  const char* uri;
  ShellPath kind;
  const char* argument;
};

void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.uri; }

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, SeparatesBridgeCallsFromAssets) {
  bridge::ShellTarget t = bridge::classify(GetParam().uri);
  EXPECT_EQ(t.kind, GetParam().kind);
  EXPECT_EQ(t.argument, GetParam().argument);
}

// Only paths starting with /__shell/ on localhost of the app scheme are shell paths: ipc yields
// the percent-decoded command without query or fragment, drop yields the rest as its id, and any
// other /__shell/ path is unknown. The same text deeper in the path, after a query mark, or on
// another host is an ordinary asset.
INSTANTIATE_TEST_SUITE_P(Uris, Classify,
                         ::testing::Values(ClassifyCase{"app://localhost/__shell/ipc/plugin%3Adialog%7Csave",
                                                        ShellPath::ipc, "plugin:dialog|save"},
                                           ClassifyCase{"app://localhost/__shell/ipc/plugin%3Afs%7Cwrite_file?x=1#f",
                                                        ShellPath::ipc, "plugin:fs|write_file"},
                                           ClassifyCase{"app://localhost/__shell/drop/3", ShellPath::drop, "3"},
                                           ClassifyCase{"app://localhost/__shell/other", ShellPath::unknown, ""},
                                           ClassifyCase{"app://localhost/index.html", ShellPath::none, ""},
                                           ClassifyCase{"app://localhost/assets/__shell/ipc/x", ShellPath::none, ""},
                                           ClassifyCase{"app://localhost/?/__shell/ipc/x", ShellPath::none, ""},
                                           ClassifyCase{"app://other/__shell/ipc/x", ShellPath::none, ""}));

// Malformed or truncated escapes stay as written, and '+' is not turned into a space.
TEST(PercentDecode, DecodesEscapesAndKeepsMalformedOnes) {
  EXPECT_EQ(bridge::percent_decode("%2Fhome%2Fu%2Fa%20b.txt"), "/home/u/a b.txt");
  EXPECT_EQ(bridge::percent_decode("%E2%82%AC"), "\xE2\x82\xAC");
  EXPECT_EQ(bridge::percent_decode("100%"), "100%");
  EXPECT_EQ(bridge::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(bridge::percent_decode("a+b"), "a+b");
}

TEST(Utf8, AcceptsUnicodeAndRejectsBrokenSequences) {
  EXPECT_TRUE(bridge::is_valid_utf8("/home/ü/€/𝄞.txt"));
  // Each byte string breaks a UTF-8 rule, so each must be refused.
  for (const char* bad : {"\xFF", "\xC3", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(bridge::is_valid_utf8(bad)) << bad;
}

TEST(Navigation, StaysOnOurOrigin) {
  EXPECT_TRUE(bridge::is_own_url("app://localhost/index.html"));
  EXPECT_TRUE(bridge::is_own_url("app://localhost/editorial/7"));
  EXPECT_TRUE(bridge::is_own_url("about:blank"));
  // A host that only starts with localhost, the scheme with no path, another scheme on localhost,
  // about:srcdoc and the empty string all count as foreign; about:blank is the one allowed about
  // URL here.
  for (const char* uri : {"file:///home/u/recording.wav", "http://127.0.0.1:8765/", "app://localhost.evil/",
                          "app://localhost", "https://localhost/", "about:srcdoc", ""})
    EXPECT_FALSE(bridge::is_own_url(uri)) << uri;
}

// Files are found only by ids the registry handed out: an unknown id and a relative path are not
// found, and adding the same file again yields a new url.
TEST(DropRegistry, ServesOnlyCapturedFiles) {
  bridge::DropRegistry r;
  auto items = r.add({"/home/u/a.wav", "/home/u/notes.txt"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].name, "notes.txt");
  // The id is what follows kDropPrefix in the item's url.
  std::string id = items[1].url.substr(bridge::kDropPrefix.size());
  EXPECT_EQ(r.find(id), "/home/u/notes.txt");
  EXPECT_FALSE(r.find("0"));
  EXPECT_FALSE(r.find("../etc/passwd"));
  EXPECT_NE(items[0].url, r.add({"/home/u/a.wav"})[0].url);
}

TEST(PageScripts, BridgeComesFirstAndTokensDiffer) {
  // compose puts the bridge installer with the token before the given scripts, which follow in
  // their order; the empty middle script must not disturb that.
  std::string source = scripts::compose("tok", {"A();", "", "B();"});
  auto bridge_at = source.find("installBridge(window, \"tok\")");
  ASSERT_NE(bridge_at, std::string::npos);
  EXPECT_LT(bridge_at, source.find("A();"));
  EXPECT_LT(source.find("A();"), source.find("B();"));
  EXPECT_NE(scripts::make_token(), scripts::make_token());
  // make_token differs per call and is 64 characters long.
  EXPECT_EQ(scripts::make_token().size(), 64u);
}

}  // namespace
}  // namespace velmora
