#pragma once
// The framed protocol between the server and its Whisper child (whisper_child.py beside this
// file), over the child's standard input and output.
//
// Frame: a 4-byte little-endian payload length, then that many bytes. A length above
// kMaxFrameBytes is garbage: the reader gives up on the stream.
//
// child -> server, once the model has loaded:
//   {"ready": true, "model": "<folder>"}         or {"error": "<why it could not load>"}, then exit
// server -> child, per passage, two frames:
//   1. header: {"language": "de" | null, "samples": N}   null: detect the language
//   2. the passage: N samples of 16 kHz mono signed 16-bit little-endian PCM (2N bytes)
// child -> server, per passage, one frame:
//   {"language": "de", "language_probability": 0.97,
//    "words": [{"text": "Guten", "start": 0.52, "end": 0.80, "probability": 0.91}, ...]}
//   or {"error": "<why this passage failed>"}
// Times are seconds from the passage's first sample. End of input: the child exits.
//
// The server reads every reply with a deadline; a stream that breaks any of this ends
// the child.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asr/recognizer.h"
#include "core/result.h"

namespace quorvel::whisper {

// A 30 s passage is 960 000 bytes; a reply of words is far smaller.
constexpr std::uint32_t kMaxFrameBytes = 16u << 20;

std::string encode_frame(std::string_view payload);
std::string encode_request_header(const std::optional<std::string>& language, std::size_t samples);
// The samples as little-endian bytes, whatever the host's order.
std::string encode_pcm(std::span<const std::int16_t> pcm16k);

// Collects bytes as they arrive and hands out whole frames.
class FrameReader {
 public:
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // A whole frame when one has arrived, nothing while it is still coming, an Error when the
  // length says more than a frame may hold.
  Result<std::optional<std::string>> next();
  bool empty() const { return buffer_.empty(); }

 private:
  std::string buffer_;
};

struct Reply {
  std::string language;
  double language_probability = 0;
  std::vector<RecognizedWord> words;  // confidence = the word's probability
};

// The ready frame: ok, or the child's reason for not starting.
Result<void> decode_ready(std::string_view payload);
// A passage's reply; an Error says what was wrong with it, or carries the child's own error.
Result<Reply> decode_reply(std::string_view payload);

}  // namespace quorvel::whisper
