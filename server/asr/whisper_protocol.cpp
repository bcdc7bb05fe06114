/*
 * Encodes the server's side of the child protocol and decodes the child's side. encode_frame puts
 * a 4-byte little-endian length before a payload, and a request is a header frame from
 * encode_request_header followed by a frame of encode_pcm bytes. FrameReader buffers incoming
 * bytes and splits them back into frames. decode_ready handles the first frame and decode_reply
 * each later one, each returning a Result: 502 for a malformed answer, 503 when the model could
 * not load.
 */
#include "asr/whisper_protocol.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace quorvel::whisper {
namespace {

// Writes the low byte first, so 0x00000102 goes out as the bytes 02 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Parses without exceptions: invalid JSON comes back discarded and, like any value that is not an
// object, yields nothing.
std::optional<nlohmann::json> parse_object(std::string_view payload) {
  auto j = nlohmann::json::parse(payload, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// Rejects non-numbers and NaN or infinite values, so every accepted word time is finite.
bool is_time(const nlohmann::json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// The detail reads on after "it", as in "it answered no list of words", because fail puts it after
// "The speech recognition process stopped: ".
Error garbage(std::string what) { return Error{502, "it answered " + std::move(what)}; }

}  // namespace

std::string encode_frame(std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 4);
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

std::string encode_request_header(const std::optional<std::string>& language, std::size_t samples) {
  // The language key is always present; it stays JSON null (detect) unless a code is given, as in
  // {"language":"de","samples":16000}.
  nlohmann::json j{{"language", nullptr}, {"samples", samples}};
  if (language) j["language"] = *language;
  return j.dump();
}

std::string encode_pcm(std::span<const std::int16_t> pcm16k) {
  std::string out;
  out.reserve(pcm16k.size() * 2);
  for (const std::int16_t s : pcm16k) {
    // The cast keeps the two's-complement bits, so -2 (0xFFFE) goes out as FE FF on any host.
    const auto u = static_cast<std::uint16_t>(s);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

Result<std::optional<std::string>> FrameReader::next() {
  // With fewer than four bytes the length is not yet known, so the result is nothing rather than
  // an error.
  if (buffer_.size() < 4) return std::optional<std::string>{};
  std::uint32_t length = 0;
  // The cast through unsigned char keeps bytes above 0x7F from sign-extending into the length.
  for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[i])) << (8 * i);
  // The length is checked before its body arrives, so an oversized frame fails at once instead of
  // being buffered.
  if (length > kMaxFrameBytes) return garbage("a frame of " + std::to_string(length) + " bytes");
  // A partial body leaves the buffer untouched; the next call reads the same header again.
  if (buffer_.size() < 4 + static_cast<std::size_t>(length)) return std::optional<std::string>{};
  std::string frame = buffer_.substr(4, length);
  // Only this frame's bytes are removed, so the start of a following frame stays for the next
  // call.
  buffer_.erase(0, 4 + static_cast<std::size_t>(length));
  return std::optional<std::string>{std::move(frame)};
}

Result<void> decode_ready(std::string_view payload) {
  const auto j = parse_object(payload);
  if (!j) return garbage("something other than a JSON object when it started");
  // The error key is checked first, so a load failure is reported as 503 whatever other keys the
  // frame carries.
  if (j->contains("error") && (*j)["error"].is_string())
    return Error{503, "the model did not load: " + (*j)["error"].get<std::string>()};
  if (!j->contains("ready") || (*j)["ready"] != true) return garbage("no ready message when it started");
  return {};
}

Result<Reply> decode_reply(std::string_view payload) {
  const auto j = parse_object(payload);
  if (!j) return garbage("something other than a JSON object");
  // An error key of any type makes the whole reply a 502; an error that is not a string is shown
  // as its JSON text.
  if (j->contains("error")) {
    const auto& e = (*j)["error"];
    return Error{502, "it failed on the passage: " + (e.is_string() ? e.get<std::string>() : e.dump())};
  }
  Reply reply;
  const auto language = j->find("language");
  // The language must be present as a string or null; null leaves reply.language empty.
  if (language == j->end() || !(language->is_string() || language->is_null()))
    return garbage("no language");
  if (language->is_string()) reply.language = language->get<std::string>();
  // language_probability is optional and stays 0 when absent.
  if (const auto p = j->find("language_probability"); p != j->end()) {
    if (!p->is_number()) return garbage("a language probability that is not a number");
    reply.language_probability = p->get<double>();
  }
  const auto words = j->find("words");
  if (words == j->end() || !words->is_array()) return garbage("no list of words");
  // One malformed word rejects the whole reply; no partial list is returned.
  for (const auto& w : *words) {
    if (!w.is_object()) return garbage("a word that is not an object");
    const auto text = w.find("text");
    const auto start = w.find("start");
    const auto end = w.find("end");
    if (text == w.end() || !text->is_string()) return garbage("a word without text");
    if (start == w.end() || end == w.end() || !is_time(*start) || !is_time(*end))
      return garbage("a word without a start and an end time");
    RecognizedWord word;
    word.text = text->get<std::string>();
    word.start = start->get<double>();
    word.end = end->get<double>();
    // A word without a probability keeps confidence 0; a present one is clamped, so 1.3 becomes
    // 1.0.
    if (const auto p = w.find("probability"); p != w.end()) {
      if (!p->is_number()) return garbage("a word probability that is not a number");
      word.confidence = std::clamp(p->get<double>(), 0.0, 1.0);
    }
    reply.words.push_back(std::move(word));
  }
  return reply;
}

}  // namespace quorvel::whisper
