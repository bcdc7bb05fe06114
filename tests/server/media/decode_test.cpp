/*
 * Checks the decoder end to end: each case builds a small media file with sox or ffmpeg in a
 * temporary folder, runs decode_to_pcm16k on it and compares the reported info and the samples
 * written against what the fixture command made. Failure cases expect a 415 or 507 error with a
 * readable detail, and every failing path must leave neither the output file nor its ".part"
 * sibling. The progress tests pass a callback that records fractions or returns false to stop. The
 * PcmReader tests read raw samples back by stretch and by block.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "full_disk.h"
#include "media/decode.h"
#include "media/pcm_reader.h"
#include "media_fixtures.h"

namespace quorvel {
namespace {

// Puts the quoted fixture path wherever %OUT% stands in a fixture command.
std::string with_output(std::string command, const std::filesystem::path& out) {
  // Each pass replaces the first remaining marker, so every marker in a command gets the path. In
  // the cover-art case "%OUT%.png" becomes the quoted path followed by ".png", a sibling file next
  // to the output.
  for (auto at = command.find("%OUT%"); at != std::string::npos; at = command.find("%OUT%")) {
    // 5 is the length of "%OUT%"; the quotes keep a temporary path with spaces as one shell word.
    command.replace(at, 5, testing::quoted(out));
  }
  return command;
}

using testing::quoted;
using testing::run_quietly;
using testing::TempDir;

// Upward zero crossings per second: a 440 Hz tone must still be 440 Hz after resampling.
double tone_frequency(const std::vector<std::int16_t>& pcm) {
  // Each cycle has one upward crossing, so 3 s of 440 Hz gives about 1320 crossings over 48000
  // samples, and 1320 / (48000 / 16000) = 440.
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < pcm.size(); ++i) {
    if (pcm[i - 1] < 0 && pcm[i] >= 0) ++crossings;
  }
  // pcm.size() / kPcmSampleRate is the length in seconds, so the count becomes crossings per
  // second.
  return static_cast<double>(crossings) / (static_cast<double>(pcm.size()) / kPcmSampleRate);
}

// One container or codec fixture; name becomes the gtest case name and has_video is what both
// decode and probe must report.
struct DecodeCase {
  const char* name;
  const char* file;
  const char* command;  // makes `file` from a 3-second 440 Hz tone; %OUT% is the file
  bool has_video;
};

// Lets gtest print the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class MediaDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MediaDecoding, GivesSixteenKilohertzMono) {
  const auto& c = GetParam();
  TempDir dir;
  const auto input = dir / c.file;
  const std::string command = with_output(c.command, input);
  // Stops here when the tool is missing or fails, so a missing fixture is not reported as a decode
  // error.
  ASSERT_TRUE(run_quietly(command)) << "fixture command failed: " << command;

  const auto pcm_path = dir / "audio.pcm";
  const auto r = decode_to_pcm16k(input, pcm_path);
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->info.has_video, c.has_video);
  EXPECT_TRUE(r->info.has_audio);
  EXPECT_NEAR(r->info.duration, 3.0, 0.06);
  // After a successful decode only the finished output may exist, not its ".part" sibling.
  EXPECT_FALSE(std::filesystem::exists(dir / "audio.pcm.part"));

  const auto reader = PcmReader::open(pcm_path);
  // stretch(0, size()) reads every sample in the file.
  const auto pcm = reader.stretch(0, reader.size());
  // The file's sample count must equal the count the decoder reports.
  EXPECT_EQ(pcm.size(), r->samples);
  // The duration must be exactly the decoded length: for example, 48000 samples at 16 kHz must
  // give 3.0 s within 1e-9.
  EXPECT_NEAR(static_cast<double>(pcm.size()) / kPcmSampleRate, r->info.duration, 1e-9);
  // 5 Hz of slack allows for crossings lost at the ends and for resampling.
  EXPECT_NEAR(tone_frequency(pcm), 440.0, 5.0);

  // Probing reads only the file's description; its duration gets a looser 0.1 s tolerance than the
  // decode's 0.06 s.
  const auto probed = probe_media(input);
  ASSERT_TRUE(probed) << probed.error().detail;
  EXPECT_EQ(probed->has_video, c.has_video);
  EXPECT_NEAR(probed->duration, 3.0, 0.1);
}

// Covers 44.1 kHz stereo WAV, MP4 with H.264 video, audio-only WebM with Opus, 22.05 kHz mono MP3
// and an MP3 with a cover picture; the lambda makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Containers, MediaDecoding,
    ::testing::Values(
        DecodeCase{"wav_44k_stereo_sox", "tone.wav", "sox -n -r 44100 -c 2 -b 16 %OUT% synth 3 sine 440", false},
        DecodeCase{"mp4_h264_aac", "tone.mp4",
                   "ffmpeg -y -f lavfi -i sine=frequency=440:duration=3:sample_rate=48000 -f lavfi "
                   "-i color=c=blue:s=64x64:d=3 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest %OUT%",
                   true},
        DecodeCase{"webm_opus_audio_only", "tone.webm",
                   "ffmpeg -y -f lavfi -i sine=frequency=440:duration=3:sample_rate=48000 -c:a libopus %OUT%", false},
        DecodeCase{"mp3_mono_22k", "tone.mp3",
                   "ffmpeg -y -f lavfi -i sine=frequency=440:duration=3:sample_rate=22050 -c:a libmp3lame %OUT%",
                   false},
        // Cover art is a picture stream, not video.
        DecodeCase{"mp3_with_cover_art", "cover.mp3",
                   "ffmpeg -y -f lavfi -i color=c=red:s=32x32 -frames:v 1 %OUT%.png && "
                   "ffmpeg -y -f lavfi -i sine=frequency=440:duration=3 -i %OUT%.png -map 0:a -map 1:v -c:a libmp3lame "
                   "-c:v png -disposition:v attached_pic %OUT%",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case makes its input either from content or from command, and expects a detail that starts
// with error_start.
struct BadInputCase {
  const char* name;
  const char* file;
  const char* content;  // written as the file; null means run `command`
  const char* command;
  const char* error_start;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class MediaDecodingFailure : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(MediaDecodingFailure, ExplainsWhy) {
  const auto& c = GetParam();
  TempDir dir;
  const auto input = dir / c.file;
  // An empty content string still writes an empty file; only null runs the command.
  if (c.content) {
    std::ofstream(input) << c.content;
  } else {
    // "true %OUT%" in the missing-file case runs a shell no-op, so the input is never created.
    const std::string command = with_output(c.command, input);
    ASSERT_TRUE(run_quietly(command)) << command;
  }
  // Every failure here must be status 415 and must leave neither the output nor its ".part" file.
  const auto r = decode_to_pcm16k(input, dir / "audio.pcm");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().detail.starts_with(c.error_start)) << r.error().detail;
  EXPECT_EQ(r.error().status, 415);
  EXPECT_FALSE(std::filesystem::exists(dir / "audio.pcm"));
  EXPECT_FALSE(std::filesystem::exists(dir / "audio.pcm.part"));
}

// The cases are a text file named .mp4, an empty file, an absent file, silent video, a PNG and a
// subtitle file.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaDecodingFailure,
    ::testing::Values(BadInputCase{"text_named_mp4", "notes.mp4",
                                   "These are the minutes of the meeting, not a video.\n", nullptr, "Not a media file"},
                      BadInputCase{"empty_file", "empty.wav", "", nullptr, "Not a media file"},
                      BadInputCase{"missing_file", "absent.wav", nullptr, "true %OUT%", "The uploaded file is missing"},
                      BadInputCase{"video_without_sound", "silent.mp4", nullptr,
                                   "ffmpeg -y -f lavfi -i color=c=red:s=64x64:d=1 -c:v libx264 -pix_fmt yuv420p %OUT%",
                                   "The video has no sound track"},
                      BadInputCase{"picture", "slide.png", nullptr,
                                   "ffmpeg -y -f lavfi -i color=c=red:s=32x32 -frames:v 1 %OUT%",
                                   "Not a media file: it is a picture"},
                      BadInputCase{"subtitles_only", "captions.srt", "1\n00:00:01,000 --> 00:00:02,000\nhello\n\n",
                                   nullptr, "Not a media file: it holds no sound"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases above only match a prefix; this test pins the whole message for a text file.
TEST(MediaDecodingText, TextFileReasonIsReadable) {
  TempDir dir;
  std::ofstream(dir / "x.mp4") << "hello";
  const auto r = decode_to_pcm16k(dir / "x.mp4", dir / "a.pcm");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail, "Not a media file: the data is not in any audio or video format this server can read");
}

// 20 s of 48 kHz stereo is long enough to produce many progress reports.
TEST(MediaDecodingProgress, ReportsRisingFractionsAndStopsWhenAsked) {
  TempDir dir;
  const auto input = dir / "long.wav";
  ASSERT_TRUE(run_quietly("sox -n -r 48000 -c 2 -b 16 " + quoted(input) + " synth 20 sine 440"));
  std::vector<double> seen;
  const auto r = decode_to_pcm16k(input, dir / "a.pcm", [&](double f) {
    seen.push_back(f);
    return true;
  });
  ASSERT_TRUE(r) << r.error().detail;
  // At least 15 reports over 20 s, which shows progress comes during the decode and not only at
  // the end.
  ASSERT_GE(seen.size(), 15u);
  // is_sorted allows equal neighbours, so the fractions must never go down.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.back(), 0.9);
  EXPECT_LE(seen.back(), 1.0);

  // The callback returns false once the fraction reaches 0.3; the decode must then fail with
  // "Cancelled" and remove both files.
  const auto stopped = decode_to_pcm16k(input, dir / "b.pcm", [](double f) { return f < 0.3; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().detail, "Cancelled");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.pcm"));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.pcm.part"));
}

// check_room_to_decode takes a duration in seconds and the free bytes.
TEST(MediaDecodingSpace, RefusesADecodeTheDiskCannotHold) {
  constexpr std::uintmax_t kMiB = 1024 * 1024;
  struct Case {
    double seconds;
    std::uintmax_t available;
    bool fits;
  };
  // Three hours need 345.6 MB of samples: with 51 MB free (or only the samples' worth) it
  // must be refused; an unknown length is left to the write check.
  const Case cases[] = {
      {3 * 3600, 51 * kMiB, false},
      {3 * 3600, static_cast<std::uintmax_t>(3 * 3600 * 32000), false},
      {3 * 3600, 400 * kMiB, true},
      {60, 1920000 + kDecodeSpareBytes, true},
      {60, 1920000 + kDecodeSpareBytes - 1, false},
      {0, 0, true},
  };
  // One second of output needs 32000 bytes (16000 samples of 2 bytes). At 60 s that is 1920000
  // bytes plus kDecodeSpareBytes, which fits exactly, while one byte less is refused. A zero
  // duration passes even with nothing free.
  for (const auto& c : cases) {
    const auto r = check_room_to_decode(c.seconds, c.available);
    EXPECT_EQ(r.ok(), c.fits) << c.seconds << " s with " << c.available << " bytes";
    if (!r.ok()) {
      // Space refusals use status 507, not the 415 used for bad input.
      EXPECT_EQ(r.error().status, 507);
      EXPECT_NE(r.error().detail.find("Not enough disk space to decode the recording"), std::string::npos);
    }
  }
  // Pins the full message: 51 * kMiB is shown as "51 MB", with the needed size given in the same
  // unit.
  const auto three_hours = check_room_to_decode(3 * 3600, 51 * kMiB);
  ASSERT_FALSE(three_hours);
  EXPECT_EQ(three_hours.error().detail,
            "Not enough disk space to decode the recording: it needs about 362 MB and 51 MB are free");
}

TEST(MediaDecodingSpace, ADiskThatFillsMidwayStopsTheDecodeAndLeavesNoPart) {
  TempDir dir;
  const auto input = dir / "long.wav";
  ASSERT_TRUE(run_quietly("sox -n -r 16000 -c 1 -b 16 " + quoted(input) + " synth 30 sine 440"));
  const auto pcm = dir / "work" / "audio-16k.pcm";
  // Counts progress calls, so that after the scope the test can show the decode stopped soon after
  // the disk filled.
  std::size_t reports = 0;
  {
    // While full is in scope, writes to the output are expected to fail partway through the 30 s
    // file.
    const testing::FullDiskAt full(pcm);
    // The comma expression counts the call and then returns true, so only the failed write can
    // stop the decode.
    const auto r = decode_to_pcm16k(input, pcm, [&](double) { return ++reports, true; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, 507);
    EXPECT_NE(r.error().detail.find("Not enough disk space to decode the recording: the disk filled up"),
              std::string::npos)
        << r.error().detail;
    EXPECT_FALSE(std::filesystem::exists(pcm));
    // Whatever full.part() names must not remain as a symlink after the failure.
    EXPECT_FALSE(std::filesystem::is_symlink(full.part())) << "the partial file stays behind";
  }
  // The first failed write (the writer's buffer holds about 8 s) stops it: it does not
  // read on through the rest of the 30 seconds.
  EXPECT_LT(reports, 12u);
}

// 10 s of 16 kHz mono means the callback is called several times before it throws.
TEST(MediaDecodingSpace, AFailingProgressCallbackLeavesNoPart) {
  TempDir dir;
  const auto input = dir / "long.wav";
  ASSERT_TRUE(run_quietly("sox -n -r 16000 -c 1 -b 16 " + quoted(input) + " synth 10 sine 440"));
  // A progress write that meets a full database throws through the decode.
  EXPECT_THROW(decode_to_pcm16k(input, dir / "a.pcm",
                                [](double f) -> bool {
                                  // The exception must pass out of decode_to_pcm16k unchanged, and
                                  // neither the output nor its ".part" file may remain.
                                  if (f > 0.2) throw std::runtime_error("database or disk is full");
                                  return true;
                                }),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.pcm.part"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.pcm"));
}

TEST(PcmReaderFile, EmptyMissingAndMoved) {
  TempDir dir;
  std::ofstream(dir / "empty.pcm").close();
  // A zero-byte file opens as an empty reader, but an absent file throws.
  EXPECT_TRUE(PcmReader::open(dir / "empty.pcm").empty());
  EXPECT_THROW(PcmReader::open(dir / "absent.pcm"), std::runtime_error);

  // The int16 extremes check that samples come back exactly.
  const std::vector<std::int16_t> values{1, -2, 32767, -32768};
  // Raw samples are stored with 2 bytes each and no header, in the machine's byte order.
  std::ofstream(dir / "four.pcm", std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
  PcmReader a = PcmReader::open(dir / "four.pcm");
  PcmReader b(std::move(a));
  // The moved-from reader is left empty.
  EXPECT_TRUE(a.empty());
  ASSERT_EQ(b.size(), 4u);
  // stretch(begin, end) is half-open and stops at size(): (0, 10) gives all 4 samples, (3, 4)
  // gives only index 3, and (4, 9) starts at the end and gives none.
  EXPECT_EQ(b.stretch(0, 10), values) << "a stretch past the end is clipped";
  EXPECT_EQ(b.stretch(3, 4), std::vector<std::int16_t>{-32768});
  EXPECT_TRUE(b.stretch(4, 9).empty());
}

// Blocks of a file and of the same samples in memory: same samples, same order, every
// sample once, whatever the block size against the length.
TEST(PcmReaderFile, BlocksCoverTheStretchOnce) {
  TempDir dir;
  // 10007 is not a multiple of any block size below, so the last block of each pass is short.
  std::vector<std::int16_t> values(10007);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int16_t>(i * 7 - 30000);
  std::ofstream(dir / "a.pcm", std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
  const PcmReader file = PcmReader::open(dir / "a.pcm");
  // Built from samples held in memory, this reader must give the same blocks as the file reader.
  const PcmReader memory(values);
  for (const auto& [begin, end, block] : std::vector<std::array<std::size_t, 3>>{
           {0, 10007, 1000}, {0, 10007, 10007}, {0, 10007, 20000}, {13, 9001, 997}, {9000, 20000, 64}}) {
    for (const PcmReader* reader : {&file, &memory}) {
      std::vector<std::int16_t> seen;
      std::size_t expected_at = begin;
      // at is the absolute index of the block's first sample, so each block must start where the
      // previous one ended.
      reader->for_each_block(begin, end, block, [&](std::size_t at, std::span<const std::int16_t> samples) {
        EXPECT_EQ(at, expected_at);
        EXPECT_LE(samples.size(), block);
        expected_at += samples.size();
        seen.insert(seen.end(), samples.begin(), samples.end());
      });
      // The expected stretch is cut at the data's end, as the reader's stretches are.
      const std::vector<std::int16_t> expected(
          values.begin() + static_cast<std::ptrdiff_t>(begin),
          values.begin() + static_cast<std::ptrdiff_t>(std::min(end, values.size())));
      EXPECT_EQ(seen, expected) << begin << ".." << end << " in blocks of " << block;
    }
  }
}

// The file shrinks under the reader (a full disk, a removed job): an error, not zeros.
TEST(PcmReaderFile, AShortenedFileIsAnError) {
  TempDir dir;
  const std::vector<std::int16_t> values(1000, 5);
  std::ofstream(dir / "a.pcm", std::ios::binary)
      .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
  const PcmReader reader = PcmReader::open(dir / "a.pcm");
  // 1000 samples are 2000 bytes; cutting the file to 400 bytes leaves 200 samples while the reader
  // still reports 1000.
  std::filesystem::resize_file(dir / "a.pcm", 400);
  EXPECT_EQ(reader.stretch(0, 200).size(), 200u);
  // Reading past the bytes that remain throws instead of returning zeros.
  EXPECT_THROW(reader.stretch(0, 1000), std::runtime_error);
}

}  // namespace
}  // namespace quorvel
