/*
 * Serves the embedded web UI from a sorted table of Brotli-compressed entries. request_key reduces
 * a request URL to a table key through url_path, percent_decode, utf8_lossy and segment
 * normalisation. serve then tries that key and three fallbacks, decompresses the first entry it
 * finds, and picks a content type from the requested key. HTML entries also get a
 * Content-Security-Policy from policy_header, which merges the global and per-page hash lists into
 * the configured policy. The table holds only spans, so the data behind them must outlive it.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace velmora::config {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  // True for an empty suffix; a suffix longer than s returns false before substr is reached.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Maps one hex digit of either case to 0–15; -1 marks any other character, so percent_decode
// leaves that escape as written.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each maximal ill-formed subsequence becomes one U+FFFD, as lossy UTF-8 decoders do.
std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < in.size()) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // need is the number of continuation bytes, and lo/hi bound only the first of them. C0, C1 and
    // F5–FF never start a sequence and fall to the else branch. E0 and F0 raise the lower bound to
    // reject overlong forms, ED lowers the upper bound to reject surrogates, and F4 caps code
    // points at U+10FFFF.
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    // On a bad or missing byte the loop breaks before ++j, so j points at the offending byte (or
    // the end) and that byte is read again as a new lead. Example: E2 82 41 gives one U+FFFD for
    // E2 82, then 'A'.
    for (size_t k = 0; k < need; ++k, ++j) {
      if (j >= in.size()) {
        ok = false;
        break;
      }
      unsigned char b = byte(j);
      unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
      if (b < l || b > h) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(in.substr(i, need + 1));
      i += need + 1;
    } else {
      out += kReplacement;
      i = j;  // the valid prefix is consumed with the lead byte
    }
  }
  return out;
}

// The path part of a request URL: after "scheme://authority" when present, up to "?" or "#".
std::string_view url_path(std::string_view url) {
  // The query or fragment is cut first, so a "://" inside them is never mistaken for a scheme.
  const size_t end = url.find_first_of("?#");
  std::string_view s = url.substr(0, end);
  const size_t scheme = s.find("://");
  if (scheme != std::string_view::npos && s.find_first_of("/\\") > scheme) {
    const size_t path = s.find('/', scheme + 3);
    return path == std::string_view::npos ? std::string_view{} : s.substr(path);
  }
  return s;
}

std::string content_type_for(std::string_view requested, bool html_body) {
  // SVG is tested before html_body, so an .svg key keeps its type even when the body sniffs as
  // HTML.
  if (ends_with(requested, ".svg")) return "image/svg+xml";
  if (html_body) return "text/html";
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type kTypes[] = {
      {".js", "text/javascript"}, {".mjs", "text/javascript"},   {".css", "text/css"},
      {".html", "text/html"},     {".json", "application/json"}, {".map", "application/json"},
      {".png", "image/png"},      {".ico", "image/x-icon"},      {".webp", "image/webp"},
      {".woff2", "font/woff2"},   {".txt", "text/plain"},        {".wasm", "application/wasm"},
  };
  // The first matching suffix wins; a key with no listed extension falls through to text/html.
  for (const auto& t : kTypes)
    if (ends_with(requested, t.ext)) return std::string(t.type);
  return "text/html";
}

bool looks_like_html(const std::vector<std::uint8_t>& body) {
  // Only the first 64 bytes, or fewer for a shorter body, are sniffed; they are lowercased so
  // "<!DOCTYPE HTML" also matches.
  std::string head(body.begin(), body.begin() + static_cast<long>(std::min<size_t>(body.size(), 64)));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  const size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return false;
  head = head.substr(start);
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string_view::npos) j = s.size();
    // Splits on single spaces only: runs of spaces yield no empty words, and tabs stay inside
    // words.
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return words;
}

std::string_view trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  // An empty or all-whitespace input returns here, so b below is never npos.
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> dec(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!dec) return std::nullopt;
  // The output buffer starts at the input size, at least 64 bytes, and doubles each time the
  // decoder reports it is full.
  std::vector<std::uint8_t> out(std::max<size_t>(stored.size(), 64));
  size_t avail_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  size_t produced = 0;
  for (;;) {
    size_t avail_out = out.size() - produced;
    // The write pointer is rebuilt from produced on each pass because the resize below may move
    // the buffer.
    std::uint8_t* next_out = out.data() + produced;
    // All input is handed over on the first call, so NEEDS_MORE_INPUT means a truncated stream and
    // ends in the failure branch.
    const auto r = BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    produced = static_cast<size_t>(next_out - out.data());
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return std::nullopt;  // trailing garbage
      out.resize(produced);
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // error, or the stream ended early
  }
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // A '%' needs two characters after it, so "%4" at the end, or "%zz", is copied literally.
    // Example: "a%2Fb" gives "a/b", and "%00" gives a NUL byte.
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

std::string request_key(std::string_view url) {
  std::string_view path = url_path(url);
  // One trailing slash is dropped before decoding, so "/docs/" and "/docs" give the same key.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Decoding comes before splitting, so an encoded "%2F" or "%5C" separates segments like a
  // literal one.
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty())
    decoded = "index.html";
  else if (decoded.front() == '/')
    decoded.erase(0, 1);

  std::string key;
  size_t i = 0;
  while (i <= decoded.size()) {
    size_t j = decoded.find_first_of("/\\", i);
    if (j == std::string::npos) j = decoded.size();
    std::string_view seg(decoded.data() + i, j - i);
    if (!seg.empty() && seg != ".") {
      key += '/';
      key += seg;
    }
    i = j + 1;
  }
  // An empty key comes only from paths made of separators and dots, such as "/./", which map to
  // "/".
  return key.empty() ? "/" : key;
}

std::string policy_header(std::string_view policy, std::span<const CspHash> hashes) {
  struct Directive {
    std::string name;
    std::vector<std::string> sources;
  };
  std::vector<Directive> directives;
  size_t i = 0;
  // Directives are split on ';' and their words on spaces. Empty pieces, such as the one after a
  // trailing ';', are skipped, and directive order is kept.
  while (i <= policy.size()) {
    size_t j = policy.find(';', i);
    if (j == std::string_view::npos) j = policy.size();
    const auto words = split_words(trim(policy.substr(i, j - i)));
    if (!words.empty()) {
      Directive d{std::string(words[0]), {}};
      for (size_t k = 1; k < words.size(); ++k) d.sources.emplace_back(words[k]);
      directives.push_back(std::move(d));
    }
    i = j + 1;
  }
  // A kind with no non-empty hash leaves the policy as written, even when its directive is absent.
  for (const auto& target : {std::pair{HashKind::script, "script-src"}, std::pair{HashKind::style, "style-src"}}) {
    const HashKind kind = target.first;
    const std::string_view name = target.second;
    std::vector<std::string_view> of_kind;
    for (const auto& h : hashes)
      if (h.kind == kind && !h.text.empty()) of_kind.push_back(h.text);
    if (of_kind.empty()) continue;
    auto it = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
    // A missing directive is appended at the end of the header.
    if (it == directives.end()) {
      directives.push_back(Directive{std::string(name), {}});
      it = std::prev(directives.end());
    }
    // 'self' is added only when the directive lacks it. The hashes then follow the existing
    // sources, without deduplication. Example: "script-src 'self'" with hash H becomes "script-src
    // 'self' H".
    if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end())
      it->sources.emplace_back("'self'");
    for (auto h : of_kind) it->sources.emplace_back(h);
  }
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const CspHash> global_hashes,
                       std::span<const PageHashes> page_hashes)
    : entries_(entries), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

// This is a binary search, so entries_ must be sorted in std::string_view order or lookups miss.
// size may be null, and the returned pointer is the stored, still-compressed data.
const std::uint8_t* AssetTable::find_stored(std::string_view key, std::size_t* size) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  if (size) *size = it->data.size();
  return it->data.data();
}

std::optional<std::vector<std::uint8_t>> AssetTable::lookup(std::string_view key) const {
  std::size_t size = 0;
  const std::uint8_t* data = find_stored(key, &size);
  // A corrupt stream also yields nothing, so serve treats it like an absent key.
  if (!data) return std::nullopt;
  return brotli_decompress({data, size});
}

std::vector<CspHash> AssetTable::page_hashes(std::string_view key) const {
  std::vector<CspHash> out(global_hashes_.begin(), global_hashes_.end());
  // Every matching page entry is appended in table order, after all the global hashes.
  for (const auto& p : page_hashes_)
    if (p.page_key == key) out.insert(out.end(), p.hashes.begin(), p.hashes.end());
  return out;
}

ServeResponse AssetTable::serve(std::string_view url, std::string_view policy) const {
  const std::string key = request_key(url);
  // Example: "/settings" tries "/settings", "/settings.html", "/settings/index.html", then
  // "/index.html".
  const std::string tries[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const auto& k : tries) {
    auto body = lookup(k);
    if (!body) continue;
    ServeResponse r;
    // Whether a CSP is sent depends on the entry actually matched, not on the requested key.
    const bool html_entry = ends_with(k, ".html");
    if (html_entry) r.csp = policy_header(policy, page_hashes(k));
    // The type comes from the requested key, while the matched entry only decides html_body. So a
    // ".js" key answered by the "/index.html" fallback is sent as text/html.
    r.content_type = content_type_for(key, html_entry || looks_like_html(*body));
    r.body = std::move(*body);
    return r;
  }
  ServeResponse r;
  // This is reached only when even "/index.html" is absent or corrupt; the body names the
  // normalised key.
  r.status = 500;
  r.content_type = "text/plain";
  const std::string text = "asset not found: " + key;
  r.body.assign(text.begin(), text.end());
  return r;
}

}  // namespace velmora::config
