// Which videos play as they are, and the WebM made for the others.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "command_output.h"
#include "media/decode.h"
#include "media/web_video.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

using quorvel::testing::run;

// Each test builds its own Clips, so every clip lives in a directory named after this process's id
// and is deleted when the test ends. The destructor uses the error_code overload of remove_all, so
// a failed cleanup cannot throw out of a destructor.
struct Clips {
  fs::path dir = fs::temp_directory_path() / ("quorvel-webvideo-" + std::to_string(::getpid()));
  Clips() { fs::create_directories(dir); }
  ~Clips() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Three seconds of test pattern with a tone, odd-sized so the picture must be evened.
  fs::path make(const std::string& name, const std::string& codecs) {
    const fs::path p = dir / name;
    // The codec options sit between the two generated inputs and the output path, so a case can
    // also pass filters such as scale. The output file's extension chooses the container. At 15
    // frames a second for 3 seconds the clip has 45 frames, and -shortest ends it with the shorter
    // stream. stderr is folded into what run() captures.
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=161x121:rate=15:duration=3 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100:duration=3 " +
        codecs + " -shortest " + p.string() + " 2>&1");
    return p;
  }
};

// name becomes the test's suffix, and the extension of file picks the container that ffmpeg
// writes. plays is the expected plays_everywhere.
struct PlayCase {
  const char* name;
  const char* file;
  const char* codecs;
  bool plays;
};
class WebPlayback : public ::testing::TestWithParam<PlayCase> {};

// Neither container nor codecs decide alone: vp8_in_mkv has the same codecs as the WebM case but
// fails, and mpeg4_in_mp4 has the same container as the H.264 case but fails.
TEST_P(WebPlayback, IsDecidedByContainerAndCodecs) {
  Clips clips;
  const auto p = clips.make(GetParam().file, GetParam().codecs);
  const auto info = probe_web_video(p);
  ASSERT_TRUE(info) << info.error().detail;
  EXPECT_TRUE(info->has_video);
  EXPECT_EQ(info->plays_everywhere, GetParam().plays)
      << info->container << " " << info->video_codec << " " << info->audio_codec;
}

// Only the H.264 case scales the odd 161x121 picture to 160x120 and asks for yuv420p, which
// libx264 needs even dimensions for.
INSTANTIATE_TEST_SUITE_P(Table, WebPlayback,
                         ::testing::Values(PlayCase{"h264_aac_mp4", "a.mp4",
                                                    "-vf scale=160:120 -c:v libx264 -pix_fmt yuv420p -c:a aac", true},
                                           PlayCase{"vp8_opus_webm", "b.webm", "-c:v libvpx -c:a libopus", true},
                                           PlayCase{"mpeg4_avi", "c.avi", "-c:v mpeg4 -c:a mp3", false},
                                           PlayCase{"vp8_in_mkv", "d.mkv", "-c:v libvpx -c:a libopus", false},
                                           PlayCase{"mpeg4_in_mp4", "e.mp4", "-c:v mpeg4 -c:a aac", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebVideo, ATranscodedVideoDecodesWithItsPictureAndSound) {
  Clips clips;
  const auto source = clips.make("meeting.avi", "-c:v mpeg4 -c:a mp3");
  const auto target = clips.dir / "meeting.webm";
  const auto converted = transcode_to_webm(source, target);
  ASSERT_TRUE(converted) << converted.error().detail;
  EXPECT_FALSE(fs::exists(clips.dir / "meeting.webm.part"));
  const auto info = probe_web_video(target);
  ASSERT_TRUE(info) << info.error().detail;
  EXPECT_TRUE(info->plays_everywhere) << info->video_codec << " " << info->audio_codec;
  EXPECT_EQ(info->video_codec, "vp8");
  EXPECT_EQ(info->audio_codec, "opus");
  // Every frame decodes, and the sound is as long as the source's.
  const std::string frames =
      run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
          "stream=nb_read_frames,width,height -of csv=p=0 " +
          target.string());
  // "160,120,45": the odd 161x121 source is evened down to 160x120, and -count_frames reads every
  // frame, so all 15 × 3 = 45 must come through.
  EXPECT_EQ(frames, "160,120,45\n");
  const auto pcm = clips.dir / "sound.pcm";
  // Decoding the WebM's audio back to PCM shows the Opus track still runs about 3 seconds, within
  // 0.1.
  const auto decoded = decode_to_pcm16k(target, pcm);
  ASSERT_TRUE(decoded) << decoded.error().detail;
  EXPECT_NEAR(decoded->info.duration, 3.0, 0.1);
}

// A WAV holds only sound, so the conversion must fail, give a non-empty detail and leave no
// tone.webm behind.
TEST(WebVideo, AFileWithoutVideoIsNotConverted) {
  Clips clips;
  const auto audio = clips.dir / "tone.wav";
  run("ffmpeg -v error -y -f lavfi -i sine=duration=1 " + audio.string());
  const auto converted = transcode_to_webm(audio, clips.dir / "tone.webm");
  ASSERT_FALSE(converted);
  EXPECT_FALSE(converted.error().detail.empty());
  EXPECT_FALSE(fs::exists(clips.dir / "tone.webm"));
}

}  // namespace
}  // namespace quorvel
