// libFuzzer target: any request URL gets a response from Serve, and no input crashes it.
// Build and run by hand: tests/fuzz/run_serve_fuzz.sh [seconds]
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/asset_table.h"

using namespace velmora::config;

namespace {

// Uses the same one-shot Brotli settings as the unit tests, so the fixture entries decode like the
// embedded ones.
std::vector<std::uint8_t> compress(std::string_view s) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(s.size()) + 16);
  size_t n = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, s.size(), reinterpret_cast<const std::uint8_t*>(s.data()), &n,
                        out.data());
  out.resize(n);
  return out;
}

struct Fixture {
  std::vector<std::uint8_t> html = compress("<!doctype html><div id=\"root\"></div>");
  std::vector<std::uint8_t> js = compress("console.log(1)");
  // Kept under /a.html so that inputs resolving there reach the path where a candidate cannot be
  // decoded.
  std::vector<std::uint8_t> corrupt{0x1b, 0xff, 0x00, 0x42};
  AssetEntry entries[4] = {
      {"/a.html", {corrupt.data(), corrupt.size()}},
      {"/assets/index-x.js", {js.data(), js.size()}},
      {"/index.html", {html.data(), html.size()}},
      {"/\xEF\xBF\xBD", {js.data(), js.size()}},
  };
  CspHash hashes[1] = {{HashKind::script, "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"}};
  // Members initialise in declaration order, so the vectors exist before entries point into them,
  // and entries exist before table.
  AssetTable table{entries, hashes, {}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // Static, so the compression runs once per process rather than once per input.
  static Fixture f;
  const std::string url(reinterpret_cast<const char*>(data), size);
  const ServeResponse r = f.table.serve(url, "default-src 'self'; script-src 'self'");
  // Any non-200 status, empty type or empty body aborts, and libFuzzer records the abort as a
  // crash. The valid /index.html entry gives every miss a body.
  if (r.status != 200 || r.content_type.empty() || r.body.empty()) std::abort();
  (void)policy_header(url, f.hashes);  // the policy parser takes any text too
  return 0;
}
