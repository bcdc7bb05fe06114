/*
 * Drives WhisperRecognizer against a Python child script whose behaviour is chosen by the model
 * folder's name and by the language passed with each passage. This lets every failure path be
 * triggered on demand. The language "pid" makes the child answer with its own process id as the
 * only word, which is how the tests tell one child from the next. The tests check several things:
 * one child serves many passages; each breakage throws RecognizerFailure with a reason, leaves the
 * child dead and child_pid at -1, and the next call starts a fresh child; a cancel stops a hung
 * passage quickly; and the child's stderr reaches the log escaped.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "asr/whisper_recognizer.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

// whisper_child.py's stand-in: how it behaves is chosen by the model folder's name and by
// each passage's language (see the script).
class FakeWhisperChild : public ::testing::Test {
 protected:
  // The allowances are long so that ordinary cases pass on a slow machine; the failure tests
  // shorten one of them. With the per-audio-second term at 0, the reply limit is the allowance
  // alone, which is why the hang case's message names exactly 1 s.
  WhisperSettings settings(const std::string& model_folder = "/models/fake") {
    WhisperSettings s;
    s.runtime = {"/usr/bin/python3", QUORVEL_FAKE_WHISPER_CHILD, {}};
    s.model = "fake";
    s.model_dir = model_folder;
    s.start_allowance = std::chrono::seconds(20);
    s.reply_allowance = std::chrono::seconds(20);
    s.reply_seconds_per_audio_second = 0;
    // Lines are appended under mutex_, and log() copies them under the same lock, so a test can
    // read the log while lines are still arriving.
    s.log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    };
    return s;
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Signal 0 sends nothing and only checks that the process exists. An exited child that has not
  // been reaped still exists, so false here means it was also reaped.
  static bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }
  // Returns the RecognizerFailure text, or an empty string when the passage succeeds; any other
  // exception type propagates.
  static std::string failure_of(WhisperRecognizer& r, const std::string& language) {
    try {
      r.transcribe_passage(pcm_, language, {});
    } catch (const RecognizerFailure& e) {
      return e.what();
    }
    return "";
  }

  // A constant, non-zero signal of 16000 samples at 16 kHz.
  static inline const std::vector<std::int16_t> pcm_ = std::vector<std::int16_t>(16000, 100);  // 1 s
  std::mutex mutex_;
  std::vector<std::string> log_;
};

TEST_F(FakeWhisperChild, AnswersWordsAndStaysWarmAcrossPassages) {
  WhisperRecognizer r(settings());
  const auto first = r.transcribe_passage(pcm_, "pid", {});
  ASSERT_EQ(first.words.size(), 1u);
  const pid_t pid = r.child_pid();
  EXPECT_EQ(first.words[0].text, std::to_string(pid));
  EXPECT_EQ(first.language, "en");
  // An empty language gets the script's default two-word answer, ending in "world" at 0.9 s.
  const auto second = r.transcribe_passage(pcm_, "", {});
  ASSERT_EQ(second.words.size(), 2u);
  EXPECT_EQ(second.words[1].text, "world");
  EXPECT_DOUBLE_EQ(second.words[1].end, 0.9);
  EXPECT_EQ(r.child_pid(), pid) << "one child serves every passage";
}

TEST_F(FakeWhisperChild, EveryBreakageFailsWithAReasonAndTheNextCallGetsAFreshChild) {
  struct Case {
    std::string mode;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"die", "exited with status 3"},
      {"garbage", "something other than a JSON object"},
      {"huge", "a frame of"},
      {"fields", "no list of words"},
      {"err", "the passage made it sad"},
      {"hang", "did not answer within 1 s"},
  };
  auto s = settings();
  s.reply_allowance = std::chrono::seconds(1);
  WhisperRecognizer r(s);
  for (const auto& c : cases) {
    // A good passage before each breakage makes sure a running child is the one that breaks,
    // instead of a child being started by the failing call.
    ASSERT_FALSE(r.transcribe_passage(pcm_, "ok", {}).words.empty());
    const pid_t before = r.child_pid();
    const auto began = Clock::now();
    const std::string why = failure_of(r, c.mode);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(5)) << c.mode;
    // rfind at position 0 is a starts-with check: every failure carries the same prefix.
    EXPECT_EQ(why.rfind("The speech recognition process stopped: ", 0), 0u) << c.mode << ": " << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.mode << ": " << why;
    EXPECT_EQ(r.child_pid(), -1) << c.mode;
    EXPECT_FALSE(alive(before)) << c.mode << ": the broken child is gone";
    // A different pid word proves a new process answered, not the old one recovering.
    const auto after = r.transcribe_passage(pcm_, "pid", {});
    ASSERT_EQ(after.words.size(), 1u) << c.mode;
    EXPECT_NE(after.words[0].text, std::to_string(before)) << c.mode << ": a new child answered";
  }
}

TEST_F(FakeWhisperChild, AModelThatDoesNotLoadOrNeverGetsReadyFails) {
  // The script reports a load error for this folder, and the message must carry its text.
  WhisperRecognizer broken(settings("/models/broken"));
  std::string why = failure_of(broken, "ok");
  EXPECT_NE(why.find("the model did not load: no model.bin in /models/broken"), std::string::npos) << why;

  auto s = settings("/models/silent");
  // No ready frame ever comes for this folder, so the start allowance is cut to 500 ms to keep the
  // test short.
  s.start_allowance = std::chrono::milliseconds(500);
  WhisperRecognizer silent(s);
  why = failure_of(silent, "ok");
  EXPECT_NE(why.find("did not answer within"), std::string::npos) << why;

  s = settings();
  // A python path that does not exist must fail with "could not start" instead of hanging.
  s.runtime.python = "/nonexistent/python3";
  WhisperRecognizer missing(s);
  why = failure_of(missing, "ok");
  EXPECT_NE(why.find("could not start"), std::string::npos) << why;
}

TEST_F(FakeWhisperChild, CancelKillsTheChildAtOnce) {
  WhisperRecognizer r(settings());
  // The child is started ahead of time, so its pid is known before the passage hangs.
  ASSERT_TRUE(r.start());
  const pid_t pid = r.child_pid();
  const auto began = Clock::now();
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  // The recognizer must notice the callback turning true and return an empty result rather than
  // throw.
  const auto heard = r.transcribe_passage(pcm_, "hang", [&] { return stop.load(); });
  const auto took = Clock::now() - began;
  canceller.join();
  EXPECT_TRUE(heard.words.empty());
  // The limit is the 300 ms wait plus one second for the recognizer to react.
  EXPECT_LT(took, std::chrono::milliseconds(300 + 1000)) << "returned within a second of the cancel";
  EXPECT_FALSE(alive(pid)) << "killed and reaped";
  EXPECT_EQ(r.child_pid(), -1);
  // After a cancel the recognizer is not left broken: the next passage starts a new child and gets
  // the two-word answer.
  EXPECT_EQ(r.transcribe_passage(pcm_, "ok", {}).words.size(), 2u) << "the next passage starts another";
}

TEST_F(FakeWhisperChild, ItsErrorOutputReachesTheLogEscaped) {
  {
    WhisperRecognizer r(settings());
    ASSERT_TRUE(r.start());
  }  // the child is gone, and its stderr read to the end
  const auto lines = log();
  ASSERT_FALSE(lines.empty());
  // Control bytes and a byte that is not UTF-8 arrive as \x escapes rather than raw. The line
  // begins with "whisper-fake: ", the engine and model name.
  EXPECT_EQ(lines.front(), "whisper-fake: loading \\x1b[31mfake\\x07 model\\xff");
}

}  // namespace
}  // namespace quorvel
