/*
 * Runs a Whisper model in a Python child process and speaks the framed protocol to it over pipes.
 * A Child owns the process, a thread that copies its stderr lines to the log, and a FrameReader
 * for its stdout. start creates the Child on first use and waits for its ready frame.
 * transcribe_passage then sends a header frame and a PCM frame and waits for one reply through
 * exchange, which polls both pipes against a deadline. A protocol breach, a timeout or the child's
 * death goes through fail, which drops the child and throws RecognizerFailure, so the next passage
 * starts a fresh one; cancellation drops the child without throwing.
 */
#include "asr/whisper_recognizer.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "asr/child_process.h"
#include "asr/whisper_protocol.h"
#include "core/log_text.h"

namespace quorvel {
namespace {

// Longest single poll wait, so cancellation and the deadline are checked again at least this
// often.
constexpr auto kPollStep = std::chrono::milliseconds(100);
// Longest stderr text held as one line; longer text is logged in slices of this size.
constexpr std::size_t kMaxLogLine = 4096;

// Rounds to whole seconds, so 29.6 s of waiting reads "30 s".
std::string seconds_text(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::round<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

// The process, the thread that copies its stderr to the log, and what it has sent so far.
struct WhisperRecognizer::Child {
  ChildProcess process;
  std::thread stderr_reader;
  whisper::FrameReader frames;
  // Set once the ready frame has been decoded; start skips the handshake from then on.
  bool ready = false;
  // Guards last_line, which the stderr thread writes and last_said reads on the caller's thread.
  std::mutex last_mutex;
  std::string last_line;  // its last stderr line, for the reason when it dies

  Child(const std::vector<std::string>& argv, std::function<void(const std::string&)> log, std::string prefix)
      : process(argv, {"HF_HUB_OFFLINE=1", "HF_HUB_DISABLE_TELEMETRY=1", "PYTHONUNBUFFERED=1"}) {
    // The lambda owns the stderr descriptor, moved in, and reads it with blocking calls until end
    // of file or an error.
    stderr_reader = std::thread([this, fd = process.take_stderr(), log = std::move(log), prefix = std::move(prefix)] {
      std::string pending;
      std::array<char, 4096> buffer{};
      const auto emit = [&](std::string_view line) {
        // Drops a trailing carriage return so CRLF output logs cleanly; blank lines are skipped
        // and never replace last_line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return;
        std::string text = log_text(line);
        {
          std::lock_guard lock(last_mutex);
          last_line = text;
        }
        log(prefix + text);
      };
      for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        // Interrupted reads are retried; end of file or any other error ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(n));
        std::size_t cut;
        // Emits every complete line; an unfinished tail stays in pending for the next read.
        while ((cut = pending.find('\n')) != std::string::npos) {
          emit(std::string_view(pending).substr(0, cut));
          pending.erase(0, cut + 1);
        }
        // A line that never ends is logged in pieces rather than held without limit.
        while (pending.size() > kMaxLogLine) {
          emit(std::string_view(pending).substr(0, kMaxLogLine));
          pending.erase(0, kMaxLogLine);
        }
      }
      // Logs any final text that had no newline; emit ignores it when it is empty.
      emit(pending);
    });
  }
  ~Child() {
    // Killing first closes the child's end of the stderr pipe, so the blocking read returns and
    // join can finish.
    process.kill();
    if (stderr_reader.joinable()) stderr_reader.join();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::string last_said() {
    std::lock_guard lock(last_mutex);
    return last_line;
  }
};

WhisperRecognizer::WhisperRecognizer(WhisperSettings settings) : settings_(std::move(settings)) {
  // A write to a child that has just died must fail with EPIPE, not end the server.
  static std::once_flag ignore_sigpipe;
  // SIG_IGN applies to the whole process; the once_flag installs it a single time however many
  // recognizers are built.
  std::call_once(ignore_sigpipe, [] { ::signal(SIGPIPE, SIG_IGN); });
  // Without a log sink, lines go to stderr, each joined to its newline and written as one string.
  if (!settings_.log) settings_.log = [](const std::string& line) { std::cerr << line + "\n" << std::flush; };
  // Thread counts below 1 are raised to 1 before they are passed as --threads.
  if (settings_.threads < 1) settings_.threads = 1;
}

WhisperRecognizer::~WhisperRecognizer() = default;

bool WhisperRecognizer::supports_language(std::string_view code) const { return is_whisper_language_code(code); }

// Checks form only, not the language list: "", "auto" and any two or three lower-case letters
// pass, so "zz" passes while "EN" and "en-US" do not.
bool is_whisper_language_code(std::string_view code) {
  if (code.empty() || code == "auto") return true;
  if (code.size() < 2 || code.size() > 3) return false;
  for (const char c : code)
    if (!std::islower(static_cast<unsigned char>(c))) return false;
  return true;
}

std::size_t WhisperRecognizer::passage_samples() const { return kWhisperPassageSamples; }

// Returns -1 while no child runs, including after fail or a cancellation has dropped it.
pid_t WhisperRecognizer::child_pid() const { return child_ ? child_->process.pid() : -1; }

void WhisperRecognizer::fail(const std::string& reason) {
  std::string why = reason;
  if (child_) {
    // Give a child that is on its way out a moment, so the reason can say how it ended.
    if (!child_->process.wait_for(std::chrono::milliseconds(200))) child_->process.kill();
    // The last stderr line is read before reset() destroys the Child, which kills it and joins the
    // reader.
    const std::string last = child_->last_said();
    child_.reset();
    if (!last.empty()) why += " (its last words: " + last + ")";
  }
  // fail never returns, which is why code after a call to it, such as the second fail in the EPIPE
  // branch, needs no else.
  throw RecognizerFailure("The speech recognition process stopped: " + why);
}

// Writes `out` to the child while reading its stdout, and returns the first whole frame, or
// nothing when cancelled. Writing and reading share one poll loop on non-blocking pipes, so a
// child that answers or dies part-way through a large write does not leave both sides blocked.
std::optional<std::string> WhisperRecognizer::exchange(std::string_view out,
                                                       std::chrono::steady_clock::time_point deadline,
                                                       const CancelledFn& cancelled) {
  Child& c = *child_;
  const auto began = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  std::array<char, 65536> buffer{};
  for (;;) {
    // A frame already buffered is returned before any new I/O; a length that is too large fails
    // the child.
    if (auto frame = c.frames.next(); !frame) {
      fail(frame.error().detail);
    } else if (*frame) {
      return std::move(**frame);
    }
    if (cancelled && cancelled()) {
      child_.reset();  // killed at once; the next passage starts another
      return std::nullopt;
    }
    const auto now = std::chrono::steady_clock::now();
    // The deadline is checked every round, and the message gives the whole wait, for example
    // "within 45 s".
    if (now >= deadline) fail("it did not answer within " + seconds_text(deadline - began));
    // Never sleeps past the deadline: with 30 ms left, the poll waits 30 ms, not 100.
    const auto step = std::min<std::chrono::steady_clock::duration>(kPollStep, deadline - now);
    std::array<pollfd, 2> fds{pollfd{c.process.stdout_fd(), POLLIN, 0}, pollfd{c.process.stdin_fd(), POLLOUT, 0}};
    // stdin is polled only while bytes remain to be sent; an empty `out`, as in start, polls
    // stdout alone.
    const nfds_t count = sent < out.size() ? 2 : 1;
    const int ready =
        ::poll(fds.data(), count, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(step).count()));
    if (ready < 0 && errno != EINTR) fail(std::string("poll failed: ") + std::strerror(errno));
    if (ready <= 0) continue;
    // POLLERR and POLLHUP on stdin also lead to a write, so a closed pipe shows up here as a write
    // error.
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(c.process.stdin_fd(), out.data() + sent, out.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // EPIPE: it stopped reading, most likely because it died; the read below says how.
        if (!(fds[0].revents & (POLLIN | POLLHUP))) {
          // With no output waiting, waits up to 500 ms for the child to exit so the reason can say
          // how it ended.
          if (c.process.wait_for(std::chrono::milliseconds(500)))
            fail("it " + c.process.how_it_ended() + " while reading a passage");
          fail("it stopped reading its input");
        }
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      // Reads at most 64 KiB per round; FrameReader joins partial reads into frames.
      const ssize_t n = ::read(c.process.stdout_fd(), buffer.data(), buffer.size());
      if (n > 0) {
        c.frames.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      } else if (n == 0) {
        // At end of file, waits up to 2 s for the exit so the reason carries its status; if the
        // child is not reaped by then, the reason is only that it closed its output.
        c.process.wait_for(std::chrono::seconds(2));
        const std::string how = c.process.how_it_ended();
        fail(how.empty() ? "it closed its output" : "it " + how);
      } else if (errno != EAGAIN && errno != EINTR) {
        fail(std::string("reading its answer failed: ") + std::strerror(errno));
      }
    }
  }
}

bool WhisperRecognizer::start(const CancelledFn& cancelled) {
  // A child that is ready is reused across passages.
  if (child_ && child_->ready) return true;
  if (!child_) {
    try {
      child_ = std::make_unique<Child>(
          std::vector<std::string>{settings_.runtime.python.string(), settings_.runtime.child_script.string(),
                                   "--model", settings_.model_dir.string(), "--threads",
                                   std::to_string(settings_.threads)},
          settings_.log, "whisper-" + settings_.model + ": ");
    } catch (const std::exception& e) {
      // A start failure is rethrown with the same prefix that fail uses.
      child_.reset();
      throw RecognizerFailure(std::string("The speech recognition process stopped: it could not start: ") + e.what());
    }
  }
  // Nothing is sent; the loop only waits up to start_allowance for the first frame.
  const auto frame = exchange({}, std::chrono::steady_clock::now() + settings_.start_allowance, cancelled);
  // Cancelled during startup: exchange has already dropped the child, so the next call starts
  // over.
  if (!frame) return false;
  if (const auto ready = whisper::decode_ready(*frame); !ready) fail(ready.error().detail);
  child_->ready = true;
  return true;
}

std::vector<RecognizedWord> WhisperRecognizer::transcribe(std::span<const std::int16_t> pcm16k,
                                                          const CancelledFn& cancelled) {
  // An empty language means detect; only the words are kept.
  return transcribe_passage(pcm16k, "", cancelled).words;
}

PassageTranscript WhisperRecognizer::transcribe_passage(std::span<const std::int16_t> pcm16k, std::string_view language,
                                                        const CancelledFn& cancelled) {
  PassageTranscript result;
  // Empty audio returns an empty transcript without starting the child.
  if (pcm16k.empty()) return result;
  // Bytes left over from the last answer would be read as this one's: start afresh.
  if (child_ && !child_->frames.empty()) child_.reset();
  if (!start(cancelled)) return result;
  std::optional<std::string> given;
  // Both "" and "auto" leave the header's language null, which asks the child to detect it.
  if (!language.empty() && language != "auto") given = std::string(language);
  const std::string out = whisper::encode_frame(whisper::encode_request_header(given, pcm16k.size())) +
                          whisper::encode_frame(whisper::encode_pcm(pcm16k));
  // The allowance grows with the audio: with, say, reply_allowance 10 s and 2.0 s per audio
  // second, a 30 s passage (480 000 samples) gets 10 + 60 = 70 s.
  const double audio_seconds = static_cast<double>(pcm16k.size()) / 16000.0;
  const auto allowance = settings_.reply_allowance + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::duration<double>(
                                                             settings_.reply_seconds_per_audio_second * audio_seconds));
  const auto frame = exchange(out, std::chrono::steady_clock::now() + allowance, cancelled);
  // Cancelled mid-passage: the result is an empty transcript, not an error.
  if (!frame) return result;
  auto reply = whisper::decode_reply(*frame);
  // A reply that carries the child's own error also ends the child through fail.
  if (!reply) fail(reply.error().detail);
  result.words = std::move(reply->words);
  result.language = std::move(reply->language);
  result.language_probability = reply->language_probability;
  return result;
}

}  // namespace quorvel
