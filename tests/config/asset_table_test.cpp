/*
 * Tests the embedded asset table and its request handling. Every regular file under UI_DIST must
 * be an entry that decompresses to the file's bytes. The script hashes of the index page must be
 * the SHA-256 of each script, in key order. serve must map URL variants, including traversal and
 * malformed ones, to an entry, a content type and an optional policy header. request_key and
 * policy_header are checked against tables of cases. Small tables built here with Brotli show how
 * corrupt streams, missing entries and unknown extensions are handled. OpenSSL and Brotli compute
 * the expected values independently of the code under test.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/app_config.h"
#include "config/asset_table.h"

namespace fs = std::filesystem;
using namespace velmora::config;

namespace {

// Copies the body bytes into a string so the body can be compared with text.
std::string body_text(const ServeResponse& r) { return {r.body.begin(), r.body.end()}; }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Binary mode keeps line endings unchanged, so the bytes compare exactly with the decompressed
  // entry.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first entry under /assets/ with the given extension, as the build named it.
std::string asset_key(std::string_view ext) {
  // Yields the empty string when no key matches, so the cases built from it then name no real
  // entry.
  for (const auto& e : embedded_assets().entries())
    if (e.key.starts_with("/assets/index-") && e.key.ends_with(ext)) return std::string(e.key);
  return {};
}

std::string sha256_base64(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // EVP_Digest writes the 32-byte SHA-256 digest and sets len to 32.
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  // 32 bytes encode to 44 Base64 characters plus the NUL that EVP_EncodeBlock appends, so 64 bytes
  // is enough.
  unsigned char b64[64];
  // The returned count leaves out the NUL, giving 44 for a SHA-256 digest.
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

std::vector<std::uint8_t> compress(std::string_view s) {
  // The buffer is sized to the encoder's worst case, so one-shot compression has room. n carries
  // the capacity in and the written length out.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(s.size()) + 16);
  size_t n = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, s.size(), reinterpret_cast<const std::uint8_t*>(s.data()), &n,
                        out.data());
  // Shrinks the buffer to the bytes actually written.
  out.resize(n);
  return out;
}

// Built once and shared by every parameterised serve case.
const std::string kPolicy(content_security_policy());

}  // namespace

TEST(AssetTable, EveryFileOfTheBuildIsAnEntryAndDecompressesToItsBytes) {
  size_t files = 0;
  // Directories are skipped, so only files are counted and compared.
  for (const auto& f : fs::recursive_directory_iterator(UI_DIST)) {
    if (!f.is_regular_file()) continue;
    ++files;
    // The key is the path relative to the build root with forward slashes and a leading slash. For
    // example, assets/x.js becomes /assets/x.js.
    const std::string key = "/" + fs::relative(f.path(), UI_DIST).generic_string();
    auto bytes = embedded_assets().lookup(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), read_file(f.path())) << key;
  }
  // Every file was found in the table, so equal counts mean the table has no extra entries.
  EXPECT_EQ(files, embedded_assets().entries().size());
  EXPECT_FALSE(embedded_assets().lookup("/no/such/file"));
}

TEST(AssetTable, ScriptHashesAreTheSha256OfEachScriptInKeyOrder) {
  std::vector<std::string> expected;
  for (const auto& e : embedded_assets().entries()) {  // entries are in ascending key order
    if (!e.key.ends_with(".js")) continue;
    auto bytes = embedded_assets().lookup(e.key);
    ASSERT_TRUE(bytes);
    expected.push_back("'sha256-" + sha256_base64(std::string(bytes->begin(), bytes->end())) + "'");
  }
  ASSERT_FALSE(expected.empty());
  const auto hashes = embedded_assets().page_hashes("/index.html");
  ASSERT_EQ(hashes.size(), expected.size());
  for (size_t i = 0; i < hashes.size(); ++i) {
    EXPECT_EQ(hashes[i].kind, HashKind::script);
    EXPECT_EQ(hashes[i].text, expected[i]);
    // The length is the 8 characters of 'sha256-, 44 of Base64 and a closing quote: 53.
    EXPECT_EQ(hashes[i].text.size(), 53u);
  }
}

struct ServeCase {
  std::string url;
  std::string served;  // key of the entry whose bytes are expected, "index" for the HTML page
  std::string type;
  // Whether a policy header is expected. In these cases only answers with the HTML page carry one.
  bool csp;
};

// Readable test names: the URL, shortened.
void PrintTo(const ServeCase& c, std::ostream* os) { *os << (c.url.size() > 48 ? c.url.substr(0, 48) + "..." : c.url); }

class Serve : public ::testing::TestWithParam<ServeCase> {};

TEST_P(Serve, AnswersWithTheRightEntryTypeAndPolicy) {
  const auto& c = GetParam();
  const auto r = embedded_assets().serve(c.url, kPolicy);
  // "index" stands for /index.html, which every URL the table does not hold falls back to.
  const std::string key = c.served == "index" ? "/index.html" : c.served;
  auto expected = embedded_assets().lookup(key);
  ASSERT_TRUE(expected) << key;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, c.type);
  EXPECT_EQ(r.csp.has_value(), c.csp);
  // The body must equal the decompressed entry, so serve answers with the same bytes that lookup
  // gives.
  EXPECT_EQ(r.body, *expected);
}

std::vector<ServeCase> serve_cases() {
  const std::string js = asset_key(".js"), css = asset_key(".css");
  // The CSS file name without its directory, used to rebuild the asset path in escaped,
  // backslashed and doubled-slash forms.
  const std::string css_name = css.substr(std::string("/assets/").size());
  const std::string html = "text/html";
  return {
      {"", "index", html, true},
      {"/", "index", html, true},
      {"app://localhost/", "index", html, true},
      {"app://localhost", "index", html, true},
      {"/index.html", "index", html, true},
      {"/index", "index", html, true},
      {"/settings/", "index", html, true},
      {"/editorial/7", "index", html, true},
      {"/SETTINGS", "index", html, true},
      {js + "?v=1#top", js, "text/javascript", false},
      {"app://localhost" + js + "?v=1", js, "text/javascript", false},
      {"/%61ssets/" + css_name, css, "text/css", false},
      {"\\assets\\" + css_name, css, "text/css", false},
      {"/assets//./" + css_name, css, "text/css", false},
      {css + "/", css, "text/css", false},
      {"/assets/missing.js", "index", html, true},
      {"/logo.svg", "/logo.svg", "image/svg+xml", false},
      // Nothing reaches the disk: traversal and odd bytes only miss the table.
      {"/../../etc/passwd", "index", html, true},
      {"/%2e%2e/%2e%2e/etc/passwd", "index", html, true},
      {"/assets/..\\..\\index.html", "index", html, true},
      {"/%00", "index", html, true},
      {"/%zz%4", "index", html, true},
      {"/%FF%FE%C3", "index", html, true},
      {"/" + std::string(100000, 'a'), "index", html, true},
      {"?#", "index", html, true},
  };
}

// serve_cases runs while the suite registers, so embedded_assets must already be usable at that
// point.
INSTANTIATE_TEST_SUITE_P(Table, Serve, ::testing::ValuesIn(serve_cases()));

TEST(RequestKey, NormalisesPathsAsTheTableKeysThem) {
  // The query or fragment is cut at whichever of ? or # comes first. Escapes are decoded and
  // invalid UTF-8 becomes U+FFFD: one per byte of a surrogate sequence, but one for a truncated
  // sequence. Malformed escapes stay literal and backslashes become slashes. Empty and . segments
  // are dropped while .. is kept, and an encoded slash collapses, so /%2F gives /.
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/", "/a/b"},
      {"/a/b//", "/a/b"},
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/x?y#z", "/x"},
      {"/x#y?z", "/x"},
      {"app://localhost/assets/x.js?v", "/assets/x.js"},
      {"/%C3%A9t%C3%A9", "/\xC3\xA9t\xC3\xA9"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/%E2%82", "/\xEF\xBF\xBD"},
      {"/%E2%82%AC", "/\xE2\x82\xAC"},
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not UTF-8
      {"/%zz", "/%zz"},
      {"/%4", "/%4"},
      {"a\\b", "/a/b"},
      {"/./a//b/.", "/a/b"},
      {"/../x/..", "/../x/.."},
      {"/%2F", "/"},
  };
  for (const auto& [url, key] : cases) EXPECT_EQ(request_key(url), key) << url;
}

TEST(PolicyHeader, ExtendsScriptSrcOfTheServedPageWithTheGlobalHashes) {
  const auto r = embedded_assets().serve("/", kPolicy);
  ASSERT_TRUE(r.csp);
  // The expected header is the configured policy with the page's script hashes appended to
  // script-src, in page_hashes order.
  std::string expected_script = "script-src 'self'";
  for (const auto& h : embedded_assets().page_hashes("/index.html")) expected_script += " " + std::string(h.text);
  const std::string expected =
      "default-src 'self'; connect-src 'self' http://localhost:* http://127.0.0.1:* "
      "ws://localhost:* ws://127.0.0.1:* http: ws:; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob:; media-src 'self' blob: http://localhost:* "
      "http://127.0.0.1:* http:; " +
      expected_script;
  EXPECT_EQ(*r.csp, expected);
}

TEST(PolicyHeader, CreatesMissingDirectivesAndNeverDuplicatesSelf) {
  const CspHash script{HashKind::script, "'sha256-s'"}, style{HashKind::style, "'sha256-t'"};
  struct Case {
    std::string policy;
    std::vector<CspHash> hashes;
    std::string header;
  };
  // Directives are trimmed and rejoined with "; ". A missing script-src or style-src is appended,
  // script-src before style-src even when the style hash comes first. 'self' is added after any
  // existing sources only when it is absent. With no hashes the policy passes through unchanged.
  const Case cases[] = {
      {"default-src 'self'", {script}, "default-src 'self'; script-src 'self' 'sha256-s'"},
      {"script-src 'self' https:", {script}, "script-src 'self' https: 'sha256-s'"},
      {"script-src https:", {script}, "script-src https: 'self' 'sha256-s'"},
      {"  default-src   'self' ;script-src 'self'  ", {script}, "default-src 'self'; script-src 'self' 'sha256-s'"},
      {"default-src 'self'",
       {style, script},
       "default-src 'self'; script-src 'self' 'sha256-s'; style-src 'self' 'sha256-t'"},
      {"style-src 'unsafe-inline'", {}, "style-src 'unsafe-inline'"},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_header(c.policy, c.hashes), c.header) << c.policy;
}

TEST(AssetTable, CorruptStreamsFallThroughToTheNextCandidate) {
  // A valid stream under /a/index.html, the second place tried for /a.
  const auto good_index = compress("<!doctype html><p>sub</p>");
  const std::uint8_t garbage[] = {0x1b, 0xff, 0x00, 0x42, 0x13};
  auto truncated = compress("<!doctype html><p>top</p>");
  // Half a stream is incomplete, so /index.html fails to decompress as well.
  truncated.resize(truncated.size() / 2);
  // Keys are listed in ascending order, as the embedded table's entries are.
  const AssetEntry entries[] = {
      {"/a.html", {garbage, sizeof garbage}},
      {"/a/index.html", {good_index.data(), good_index.size()}},
      {"/index.html", {truncated.data(), truncated.size()}},
  };
  const AssetTable table(entries, {}, {});
  // Both lookups fail: a stream that cannot be decoded counts as no entry.
  EXPECT_FALSE(table.lookup("/a.html"));
  EXPECT_FALSE(table.lookup("/index.html"));

  // /a tries /a.html first, whose stream fails, then /a/index.html, which decodes. A corrupt
  // candidate is therefore skipped instead of failing the request.
  const auto r = table.serve("/a", "default-src 'self'");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(body_text(r), "<!doctype html><p>sub</p>");
  EXPECT_EQ(r.content_type, "text/html");

  // /b matches nothing and the /index.html fallback cannot be decoded, so serve answers 500 with
  // plain text and no policy header.
  const auto missing = table.serve("/b", "default-src 'self'");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.content_type, "text/plain");
  EXPECT_EQ(body_text(missing), "asset not found: /b");
  EXPECT_FALSE(missing.csp);
}

TEST(AssetTable, ContentTypeFollowsTheRequestedPath) {
  const auto html = compress("<!DOCTYPE html><title>x</title>");
  const auto js = compress("export const x = 1;");
  const AssetEntry entries[] = {
      {"/data.bin", {js.data(), js.size()}},
      {"/index.html", {html.data(), html.size()}},
      {"/m.js", {js.data(), js.size()}},
      {"/page.html", {html.data(), html.size()}},
  };
  const AssetTable table(entries, {}, {});
  EXPECT_EQ(table.serve("/m.js", "").content_type, "text/javascript");
  // The type follows the requested extension, not the bytes: /data.bin holds script text yet gets
  // text/html.
  EXPECT_EQ(table.serve("/data.bin", "").content_type, "text/html");  // unknown extension
  EXPECT_EQ(table.serve("/page", "").content_type, "text/html");
  // Neither of the last two paths exists, so both get the index page. The .svg request keeps
  // image/svg+xml, while the .css request reports text/html.
  EXPECT_EQ(table.serve("/nothing.svg", "").content_type, "image/svg+xml");
  EXPECT_EQ(table.serve("/nothing.css", "").content_type, "text/html");  // fell back to HTML
}
