/*
 * Checks the byte framing and JSON message rules used to talk to the Whisper child, with no
 * process involved. A frame is a four-byte little-endian length followed by the payload.
 * FrameReader buffers whatever bytes it is fed and hands out only whole frames, failing on any
 * length above kMaxFrameBytes. decode_reply and decode_ready check the child's JSON field by
 * field, and turn an "error" field into the failure detail. Where cases vary, the tests are
 * tables, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asr/whisper_protocol.h"

namespace quorvel::whisper {
namespace {

// Builds the four length bytes by hand, lowest first, so the expectations do not lean on
// encode_frame itself; for example 3 gives 03 00 00 00.
std::string length_bytes(std::uint32_t n) {
  return {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
          static_cast<char>(n >> 24)};
}

TEST(WhisperProtocol, FramesAreLittleEndianLengthThenPayload) {
  EXPECT_EQ(encode_frame("abc"), length_bytes(3) + "abc");
  // 300 is 0x012C, so the low byte 0x2C must come first and 0x01 second; this passes only if the
  // length is written little-endian.
  EXPECT_EQ(encode_frame(std::string(300, 'x')).substr(0, 4), std::string("\x2c\x01\x00\x00", 4));
  const std::vector<std::int16_t> pcm{1, -1, 0x1234, -32768};
  // Each sample becomes two little-endian two's-complement bytes: 1 gives 01 00, -1 gives ff ff,
  // 0x1234 gives 34 12, and -32768 gives 00 80.
  EXPECT_EQ(encode_pcm(pcm), std::string("\x01\x00\xff\xff\x34\x12\x00\x80", 8));
  // The match is on exact text, so key order and spacing matter; a missing language is written as
  // JSON null rather than left out or sent empty.
  EXPECT_EQ(encode_request_header(std::nullopt, 16000), R"({"language":null,"samples":16000})");
  EXPECT_EQ(encode_request_header("de", 5), R"({"language":"de","samples":5})");
}

TEST(WhisperProtocol, ReaderHandsOutWholeFramesAsTheyArrive) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;  // fed one after another
    std::vector<std::string> frames;  // what comes out, in order
    bool garbage = false;
  };
  // Three frames back to back, the middle one with an empty payload, so a length of 0 must yield
  // an empty frame rather than read as "no frame yet".
  const std::string two = encode_frame("first") + encode_frame("") + encode_frame("third");
  // The splits fall inside the length prefix and inside the payload: pieces at bytes 1 and 3 cut
  // the first four-byte length, and a cut at 6 leaves two bytes of "first" for the next feed.
  // "half a frame" keeps 7 bytes, the length plus 3 of 5 payload bytes, so it yields nothing and
  // no error.
  const std::vector<Case> cases{
      {"one frame", {encode_frame("hello")}, {"hello"}},
      {"three in one read", {two}, {"first", "", "third"}},
      {"byte by byte length", {two.substr(0, 1), two.substr(1, 2), two.substr(3)}, {"first", "", "third"}},
      {"payload split", {two.substr(0, 6), two.substr(6)}, {"first", "", "third"}},
      {"half a frame", {encode_frame("hello").substr(0, 7)}, {}},
      {"length past the limit", {length_bytes(kMaxFrameBytes + 1) + "x"}, {}, true},
      {"good then oversized", {encode_frame("ok") + length_bytes(0xFFFFFFFF)}, {"ok"}, true},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    std::vector<std::string> got;
    bool garbage = false;
    for (const auto& piece : c.pieces) {
      // Bytes from earlier feeds stay buffered, so a frame can be completed across calls.
      reader.feed(piece);
      for (;;) {
        // next() has three outcomes: an error for an oversized length, an empty optional when no
        // whole frame is buffered yet, or a frame.
        auto next = reader.next();
        if (!next) {
          garbage = true;
          // The detail must name the oversized frame; the recognizer test's "huge" case matches
          // the same phrase.
          EXPECT_NE(next.error().detail.find("frame of"), std::string::npos) << c.name;
          break;
        }
        if (!*next) break;
        got.push_back(**next);
      }
      // No further pieces are fed after an error, so each case ends at its first error.
      if (garbage) break;
    }
    EXPECT_EQ(got, c.frames) << c.name;
    // Both the frames already handed out and the error are checked, so "good then oversized" shows
    // that the frame before a bad length is not lost.
    EXPECT_EQ(garbage, c.garbage) << c.name;
  }
}

TEST(WhisperProtocol, ReplyIsCheckedFieldByField) {
  struct Case {
    std::string payload;
    bool ok;
    std::string reason;  // part of the error
  };
  // The first three rows show what may be left out or null: language_probability, a word's
  // probability, and the language itself. Each later row breaks one field, and its reason is
  // matched as a substring of the detail. A reply holding only "error" fails with the child's own
  // message.
  const std::vector<Case> cases{
      {R"({"language":"en","language_probability":0.9,"words":[{"text":"hi","start":0.5,"end":0.9,"probability":0.7}]})",
       true, ""},
      {R"({"language":"en","words":[]})", true, ""},
      {R"({"language":null,"words":[{"text":"hi","start":0,"end":1}]})", true, ""},
      {"not json", false, "other than a JSON object"},
      {"[1,2]", false, "other than a JSON object"},
      {R"({"words":[]})", false, "no language"},
      {R"({"language":7,"words":[]})", false, "no language"},
      {R"({"language":"en"})", false, "no list of words"},
      {R"({"language":"en","words":{}})", false, "no list of words"},
      {R"({"language":"en","words":[5]})", false, "not an object"},
      {R"({"language":"en","words":[{"start":0,"end":1}]})", false, "without text"},
      {R"({"language":"en","words":[{"text":"a","end":1}]})", false, "start and an end"},
      {R"({"language":"en","words":[{"text":"a","start":"0","end":1}]})", false, "start and an end"},
      {R"({"language":"en","words":[{"text":"a","start":0,"end":1,"probability":"high"}]})", false, "probability"},
      {R"({"language":"en","language_probability":"sure","words":[]})", false, "probability"},
      {R"({"error":"CUDA is not here"})", false, "CUDA is not here"},
  };
  for (const auto& c : cases) {
    const auto reply = decode_reply(c.payload);
    EXPECT_EQ(reply.ok(), c.ok) << c.payload;
    if (!reply) {
      EXPECT_NE(reply.error().detail.find(c.reason), std::string::npos) << reply.error().detail;
    }
  }
  // The first row is decoded again to check that each value lands in the right field.
  const auto good = decode_reply(cases[0].payload);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->language, "en");
  EXPECT_DOUBLE_EQ(good->language_probability, 0.9);
  ASSERT_EQ(good->words.size(), 1u);
  EXPECT_EQ(good->words[0].text, "hi");
  EXPECT_DOUBLE_EQ(good->words[0].start, 0.5);
  EXPECT_DOUBLE_EQ(good->words[0].end, 0.9);
  // The reply's "probability" key on a word becomes its confidence field.
  EXPECT_DOUBLE_EQ(good->words[0].confidence, 0.7);
}

TEST(WhisperProtocol, ReadyFrame) {
  // Only an object whose "ready" is true passes; the "model" value is not checked here.
  EXPECT_TRUE(decode_ready(R"({"ready":true,"model":"/m"})"));
  const auto failed = decode_ready(R"({"error":"no model.bin"})");
  ASSERT_FALSE(failed);
  // The child's error text is wrapped as "did not load: <message>".
  EXPECT_NE(failed.error().detail.find("did not load: no model.bin"), std::string::npos);
  // Empty text, an empty object, false, the string "yes" and non-JSON text all fail.
  for (const char* bad : {"", "{}", R"({"ready":false})", R"({"ready":"yes"})", "ready"})
    EXPECT_FALSE(decode_ready(bad)) << bad;
}

}  // namespace
}  // namespace quorvel::whisper
