/*
 * Tests WorkerPool, ProgressHub, job-form parsing and the crash marker. The fixture owns an
 * in-memory Database, a JobStore over it, a BlobStore under a temporary root and an unthrottled
 * ProgressHub. start builds a pool whose engine factory returns FakeEngine. submit stores an
 * upload as the job's input, creates the job and wakes the pool. FakeEngine chooses its behaviour
 * from the first word of the input, and RecordingChannel records each message a subscriber gets
 * together with the store's view at that moment. wait_status polls the store until a status
 * appears or a deadline passes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "core/clock.h"
#include "core/message_channel.h"
#include "jobs/options.h"
#include "jobs/worker_pool.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Records what a progress socket was sent, and what the store said at that moment.
class RecordingChannel : public MessageChannel {
 public:
  // Without a store, the channel records messages only and takes no snapshots.
  explicit RecordingChannel(JobStore* store = nullptr, std::string job = {}) : store_(store), job_(std::move(job)) {}
  void send(std::string text) override {
    std::lock_guard lock(m_);
    auto j = nlohmann::json::parse(text);
    messages.push_back(j);
    // At the final message, the channel records the job's stored status, so a test can prove the
    // store was updated before the socket was told.
    if (store_ && j["progress"].get<double>() >= 1) status_at_final = to_text(store_->get(job_)->status);
    // For each running message, the channel snapshots the progress and message the store holds for
    // the job at that instant.
    if (store_ && j["progress"].get<double>() >= 0 && j["progress"].get<double>() < 1) {
      const auto job = store_->get(job_);
      listed.push_back({job->progress, job->progress_message.value_or("")});
    }
    cv_.notify_all();
  }
  void close() override {
    std::lock_guard lock(m_);
    closed = true;
    cv_.notify_all();
  }
  // Returns false on timeout, so a test fails instead of hanging.
  bool wait_closed(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return closed; });
  }
  std::vector<nlohmann::json> messages;
  bool closed = false;
  std::string status_at_final;
  // For each running-progress message: the progress and message the store listed as it went out.
  std::vector<std::pair<double, std::string>> listed;

 private:
  JobStore* store_;
  std::string job_;
  std::mutex m_;
  std::condition_variable cv_;
};

// Writes one output file per asked format; behaviour chosen by the input's content.
class FakeEngine : public Engine {
 public:
  std::string name() const override { return "fake-engine"; }
  bool supports_language(std::string_view code) const override { return code == "en"; }
  // Ten steps report progress from 0.1 to 1.0, with a cancel check before each. "slow" sleeps 200
  // ms per step, about 2 s in all; any other input sleeps 2 ms.
  TranscriptionOutcome run(const JobWork& w, const ProgressFn& progress, const CancelledFn& cancelled) override {
    std::ifstream in(w.input);
    std::string mode;
    in >> mode;
    TranscriptionOutcome o;
    for (int i = 1; i <= 10; ++i) {
      if (cancelled()) {
        o.error = "Cancelled";
        return o;
      }
      progress(i / 10.0, "Recognising");
      std::this_thread::sleep_for(mode == "slow" ? 200ms : 2ms);
    }
    // "bad" fails only after all ten steps have reported progress.
    if (mode == "bad") {
      o.error = "Not a media file";
      return o;
    }
    if (mode == "decoded") {
      // A second of decoded audio left in the work folder, as the pipeline leaves it.
      o.decoded_audio = w.work_dir / "audio-16k.pcm";
      // 16000 samples of 2 bytes each are one second at 16 kHz. That is the 16000 the end-of-job
      // hook test expects.
      const std::vector<std::int16_t> samples(16000, 1000);
      std::ofstream(o.decoded_audio, std::ios::binary)
          .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    }
    o.ok = true;
    o.duration = 2.5;
    o.segments = {{0, 1.5, "SPEAKER_00", "hello council"}};
    o.speakers = {"SPEAKER_00"};
    o.engine = name();
    for (const auto& f : w.options.output_formats) {
      std::ofstream(w.output_dir / ("out." + f)) << "data";
      o.output_files[f] = "out." + f;
    }
    o.output_files["bogus"] = "../escape.txt";  // must never be registered
    return o;
  }
};

class WorkerPoolTest : public ::testing::Test {
 protected:
  // A 0 ms hub throttle lets every publish reach subscribers. Members initialise in declaration
  // order, which puts db_ ahead of the store_ built from it.
  WorkerPoolTest()
      : root_(fs::temp_directory_path() / ("pool-" + new_id())),
        db_(":memory:"),
        store_(db_),
        blobs_(root_),
        hub_(0ms) {}
  // The pool is stopped before the root is removed, so no worker writes into a folder being
  // deleted.
  ~WorkerPoolTest() override {
    if (pool_) pool_->stop();
    fs::remove_all(root_);
  }

  void start(int workers) {
    WorkerSettings s;
    s.workers = workers;
    s.idle_poll = 20ms;
    pool_ = std::make_unique<WorkerPool>(
        store_, blobs_, hub_, [] { return std::make_unique<FakeEngine>(); }, s);
    pool_->start();
  }

  // requested_model "base" differs from model "fake-engine", so the result can be checked for
  // both.
  std::string submit(const std::string& content, std::vector<std::string> formats = {"json", "txt"}) {
    const auto temp = blobs_.uploads() / ("u-" + new_id());
    std::ofstream(temp) << content;
    NewJob n;
    n.id = new_id();
    n.original_filename = "meeting.wav";
    n.file_size = static_cast<std::int64_t>(content.size());
    n.requested_model = "base";
    n.model = "fake-engine";
    TranscriptionOptions o;
    o.output_formats = std::move(formats);
    n.options_json = options_to_json(o).dump();
    n.input_blob = "input.wav";
    blobs_.adopt_upload(temp, n.id, n.input_blob);
    store_.create(n);
    // A job submitted before start is not woken; it is picked up when the pool starts, as the
    // recovery test relies on.
    if (pool_) pool_->wake();
    return n.id;
  }

  // Returns the last status seen, or "gone" once the job is deleted, so a failed expectation
  // prints what actually happened.
  std::string wait_status(const std::string& id, const std::string& until, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string status;
    while (std::chrono::steady_clock::now() < end) {
      auto j = store_.get(id);
      status = j ? std::string(to_text(j->status)) : "gone";
      if (status == until) break;
      std::this_thread::sleep_for(10ms);
    }
    return status;
  }

  fs::path root_;
  Database db_;
  JobStore store_;
  BlobStore blobs_;
  ProgressHub hub_;
  std::unique_ptr<WorkerPool> pool_;
};

TEST_F(WorkerPoolTest, CompletesAndSendsFinalMessageOnlyAfterStoring) {
  start(1);
  const auto id = submit("slow");
  // Subscribing only once the job is processing makes this a live subscription, not a late one.
  ASSERT_EQ(wait_status(id, "processing"), "processing");
  auto channel = std::make_shared<RecordingChannel>(&store_, id);
  // The last three arguments are a progress, a message and a finished flag. The ProgressHub tests
  // below show that a true flag makes the hub send that message and close.
  hub_.subscribe(id, channel, 0, "Queued", false);
  ASSERT_TRUE(channel->wait_closed());
  ASSERT_GE(channel->messages.size(), 2u);
  EXPECT_EQ(channel->messages.back()["progress"], 1.0);
  // "complete" here means the result was stored before the final message went out.
  EXPECT_EQ(channel->status_at_final, "complete");
  double last = -1;
  for (std::size_t i = 0; i + 1 < channel->messages.size(); ++i) {
    const double p = channel->messages[i]["progress"].get<double>();
    EXPECT_GE(p, last);
    EXPECT_LT(p, 1.0);
    last = p;
  }
  auto result = store_.result(id);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["engine"], "fake-engine");
  EXPECT_EQ((*result)["requested_model"], "base");
  // The result lists only the requested formats, and the engine's "../escape.txt" entry is never
  // registered as a job file.
  EXPECT_EQ((*result)["output_files"], (nlohmann::json{{"json", "out.json"}, {"txt", "out.txt"}}));
  EXPECT_TRUE(store_.file_format(id, "out.txt"));
  EXPECT_FALSE(store_.file_format(id, "../escape.txt"));
}

// A job list read as any message goes out shows the running job where its socket does.
TEST_F(WorkerPoolTest, StoreListsWhatTheSocketWasLastSent) {
  start(1);
  const auto id = submit("slow");
  auto channel = std::make_shared<RecordingChannel>(&store_, id);
  hub_.subscribe(id, channel, 0, "Queued", false);
  ASSERT_TRUE(channel->wait_closed());
  std::size_t compared = 0;
  for (std::size_t i = 0; i < channel->messages.size(); ++i) {
    const auto& m = channel->messages[i];
    const double p = m["progress"].get<double>();
    // listed gains an entry for every message with progress in [0, 1), the initial one included,
    // so listed[i] lines up with messages[i] up to the final message.
    if (p < 0 || p >= 1 || m["message"] == "Queued") continue;  // the subscription's own first message
    ASSERT_LT(compared, channel->listed.size());
    EXPECT_DOUBLE_EQ(channel->listed[i].first, p) << "message " << i;
    EXPECT_EQ(channel->listed[i].second, m["message"].get<std::string>()) << "message " << i;
    ++compared;
  }
  // Allows for messages merged by the hub, yet needs at least half of FakeEngine's ten steps to be
  // compared.
  EXPECT_GE(compared, 5u);
}

TEST_F(WorkerPoolTest, FailureCarriesTheReason) {
  start(1);
  const auto id = submit("bad");
  auto channel = std::make_shared<RecordingChannel>();
  hub_.subscribe(id, channel, 0, "Queued", false);
  ASSERT_EQ(wait_status(id, "failed"), "failed");
  EXPECT_EQ(store_.get(id)->error, "Not a media file");
  ASSERT_TRUE(channel->wait_closed());
  // A failure ends with a negative progress value carrying the error text.
  EXPECT_LT(channel->messages.back()["progress"].get<double>(), 0);
  EXPECT_EQ(channel->messages.back()["message"], "Not a media file");
}

TEST_F(WorkerPoolTest, DeleteWhileProcessingCancelsAndRemovesFiles) {
  start(1);
  const auto id = submit("slow");
  ASSERT_EQ(wait_status(id, "processing"), "processing");
  // Delete order used here: store row, worker cancel, hub subscribers, then blobs.
  ASSERT_TRUE(store_.remove(id));
  pool_->cancel(id);
  hub_.forget(id);
  blobs_.remove_job(id);
  // The worker notices within one step and cleans whatever it wrote after the delete.
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(fs::exists(blobs_.job_dir(id)));
  EXPECT_FALSE(store_.get(id));
  const auto next = submit("fast");
  EXPECT_EQ(wait_status(next, "complete"), "complete") << "the worker must be free again";
}

TEST_F(WorkerPoolTest, ManyJobsOnSeveralWorkersEachRunOnce) {
  start(3);
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(submit("fast"));
  for (const auto& id : ids) {
    EXPECT_EQ(wait_status(id, "complete"), "complete");
    // One attempt each means no job was claimed by two of the three workers.
    EXPECT_EQ(store_.get(id)->attempts, 1) << id;
  }
}

TEST_F(WorkerPoolTest, InterruptedJobIsRecoveredAtStart) {
  const auto id = submit("fast");
  // The job is left claimed by a worker name from an earlier process. After start, two attempts
  // are counted: the stale claim and the run that completes it.
  ASSERT_TRUE(store_.claim("previous-run/w0", 600));  // the previous process died holding it
  start(1);
  EXPECT_EQ(wait_status(id, "complete"), "complete");
  EXPECT_EQ(store_.get(id)->attempts, 2);
}

TEST_F(WorkerPoolTest, StopHandsRunningJobBack) {
  start(1);
  const auto id = submit("slow");
  ASSERT_EQ(wait_status(id, "processing"), "processing");
  // Stopping mid-run returns the job to Queued with its attempt count reset to 0.
  pool_->stop();
  auto job = store_.get(id);
  EXPECT_EQ(job->status, JobStatus::Queued);
  EXPECT_EQ(job->attempts, 0);
}

// What the end-of-job hook was told: job id -> samples of the audio it was handed (-1: none).
struct Ends {
  std::mutex m;
  std::map<std::string, long> told;
  std::map<std::string, int> times;
  void operator()(const JobEnd& e) {
    std::lock_guard lock(m);
    told[e.job_id] = e.audio ? static_cast<long>(e.audio->size()) : -1;
    ++times[e.job_id];
  }
  std::optional<long> of(const std::string& id) {
    std::lock_guard lock(m);
    const auto it = told.find(id);
    return it == told.end() ? std::nullopt : std::optional<long>(it->second);
  }
};

TEST_F(WorkerPoolTest, TellsTheHookOfEveryEndOnceWithTheDecodedAudioOfACompletedJob) {
  // Held by shared_ptr, so the copy inside the hook keeps Ends alive for as long as the pool keeps
  // the hook.
  auto ends = std::make_shared<Ends>();
  start(1);
  pool_->on_job_end([ends](const JobEnd& e) { (*ends)(e); });
  const auto decoded = submit("decoded"), plain = submit("fast"), bad = submit("bad");
  ASSERT_EQ(wait_status(decoded, "complete"), "complete");
  ASSERT_EQ(wait_status(plain, "complete"), "complete");
  ASSERT_EQ(wait_status(bad, "failed"), "failed");
  // Deleted while it runs, and deleted while it waits behind it.
  const auto running = submit("slow"), waiting = submit("fast");
  ASSERT_EQ(wait_status(running, "processing"), "processing");
  // With one worker, "waiting" is still queued behind "running" when both are deleted.
  for (const auto& id : {waiting, running}) {
    ASSERT_TRUE(store_.remove(id));
    pool_->cancel(id);
  }
  // A job handed back at a stop has not ended.
  const auto handed_back = submit("slow");
  ASSERT_EQ(wait_status(handed_back, "processing"), "processing");
  pool_->stop();

  const std::vector<std::pair<std::string, std::optional<long>>> expected{
      {decoded, 16000}, {plain, -1}, {bad, -1}, {running, -1}, {waiting, -1}, {handed_back, std::nullopt}};
  for (const auto& [id, audio] : expected) {
    EXPECT_EQ(ends->of(id), audio) << id;
    // Only jobs with an expected hook call are checked for being called exactly once.
    if (audio) {
      EXPECT_EQ(ends->times[id], 1) << id;
    }
  }
  // An empty hook is called no more.
  pool_->on_job_end({});
  pool_->cancel("never-ran");
  EXPECT_FALSE(ends->of("never-ran"));
}

TEST(ProgressHub, LateSubscriberOfFinishedJobGetsFinalMessageAndClose) {
  ProgressHub hub(0ms);
  hub.publish("j", 0.5, "Recognising");
  hub.finish("j", 1, "Complete");
  auto late = std::make_shared<RecordingChannel>();
  // The hub already holds a final message for "j", so it sends that message instead of "stale" and
  // closes the channel.
  hub.subscribe("j", late, 0, "stale", false);
  ASSERT_EQ(late->messages.size(), 1u);
  EXPECT_EQ(late->messages[0]["progress"], 1.0);
  EXPECT_TRUE(late->closed);

  auto fresh = std::make_shared<RecordingChannel>();
  // For a job the hub has never seen, a true finished flag makes it send the given message and
  // close.
  hub.subscribe("restarted", fresh, -1, "Bad file", true);
  EXPECT_EQ(fresh->messages.at(0)["message"], "Bad file");
  EXPECT_TRUE(fresh->closed);
}

TEST(ProgressHub, NewSubscriberGetsLastMessageAndProgressNeverFalls) {
  ProgressHub hub(0ms);
  hub.publish("j", 0.4, "Recognising");
  auto s = std::make_shared<RecordingChannel>();
  hub.subscribe("j", s, 0, "ignored", false);
  hub.publish("j", 0.2, "Writing");  // a lower value must not move the bar back
  hub.publish("j", 1.5, "Almost");   // only the final message may reach 1
  ASSERT_EQ(s->messages.size(), 3u);
  EXPECT_EQ(s->messages[0]["progress"], 0.4);
  // The lower 0.2 is replaced by the highest value so far, 0.4.
  EXPECT_EQ(s->messages[1]["progress"], 0.4);
  EXPECT_LT(s->messages[2]["progress"].get<double>(), 1.0);
  EXPECT_FALSE(s->closed);
  hub.forget("j");
  EXPECT_TRUE(s->closed);
}

TEST(ProgressHub, ThrottlesBursts) {
  ProgressHub hub(200ms);
  auto s = std::make_shared<RecordingChannel>();
  hub.subscribe("j", s, 0, "Queued", false);
  // With a 200 ms throttle, 100 publishes in a tight loop collapse to a few messages, including
  // the first one sent by subscribe.
  for (int i = 0; i < 100; ++i) hub.publish("j", i / 100.0, "Recognising");
  EXPECT_LE(s->messages.size(), 3u);
  hub.finish("j", 1, "Complete");
  EXPECT_EQ(s->messages.back()["progress"], 1.0);  // the final one is never dropped
}

TEST(JobForm, ReadsAndRejectsFields) {
  struct Case {
    std::map<std::string, std::string> form;
    bool ok;
  };
  // num_speakers 0 and 21 are rejected while 3 passes. diarize must be "true" rather than "yes",
  // and output_formats must be a JSON array of known format names.
  const Case cases[] = {
      {{}, true},
      {{{"model", "base"},
        {"language", "en"},
        {"num_speakers", "3"},
        {"diarize", "true"},
        {"output_formats", "[\"json\",\"srt\",\"docx\"]"},
        {"output_name_template", "{date}_{original}"}},
       true},
      {{{"output_formats", "[]"}}, true},
      {{{"num_speakers", "0"}}, false},
      {{{"num_speakers", "21"}}, false},
      {{{"num_speakers", "2x"}}, false},
      {{{"diarize", "yes"}}, false},
      {{{"output_formats", "json"}}, false},
      {{{"output_formats", "[\"exe\"]"}}, false},
      {{{"output_formats", "[1]"}}, false},
  };
  for (const auto& c : cases) {
    auto r = parse_job_form(c.form);
    EXPECT_EQ(r.ok(), c.ok) << nlohmann::json(c.form).dump();
  }
  auto full = parse_job_form(cases[1].form).value();
  // Round-trips the full form through JSON to check that every parsed field survives storage.
  auto back = options_from_json(options_to_json(full));
  EXPECT_EQ(back.language, "en");
  EXPECT_EQ(back.num_speakers, 3);
  EXPECT_TRUE(back.diarize);
  EXPECT_EQ(back.output_formats, (std::vector<std::string>{"json", "srt", "docx"}));
  EXPECT_EQ(back.output_name_template, "{date}_{original}");
  auto none = parse_job_form({{"output_formats", "[]"}}).value();
  EXPECT_TRUE(none.output_formats.empty());
  // "auto" is stored as no language at all.
  auto defaults = parse_job_form({{"language", "auto"}}).value();
  EXPECT_FALSE(defaults.language);
}

// A crash must leave the marker and still end the process by its own signal; a kill
// from outside cannot, and so must leave none.
TEST(CrashMarker, OnlyFatalSignalsLeaveIt) {
  struct Case {
    int sig;
    bool marked;
  };
  const Case cases[] = {{SIGSEGV, true}, {SIGABRT, true}, {SIGBUS, true}, {SIGFPE, true}, {SIGKILL, false}};
  for (const auto& c : cases) {
    const auto marker = fs::temp_directory_path() / ("crashed-" + new_id());
    // Each signal runs in a forked child, so a crash cannot take down the test process; _exit(0)
    // runs only if the signal returns.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      arm_crash_marker(marker);
      ::raise(c.sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << c.sig;
    if (WIFSIGNALED(status)) {
      // The marker handler must not swallow the signal, so the child dies by the signal it raised.
      // SIGKILL cannot be caught, so no handler runs and no marker is written.
      EXPECT_EQ(WTERMSIG(status), c.sig);
    }
    EXPECT_EQ(fs::exists(marker), c.marked) << c.sig;
    fs::remove(marker);
  }
}

TEST_F(WorkerPoolTest, StartTellsACrashFromAKill) {
  struct Case {
    bool marker_left;
    const char* reason;
  };
  const Case cases[] = {{true, "(crashed)"}, {false, "killed from outside"}};
  for (const auto& c : cases) {
    const auto id = submit("fast");
    // Each case leaves the job claimed and running under a worker from an earlier process, with or
    // without a marker file.
    ASSERT_TRUE(store_.claim("previous-run/w0", 600));
    store_.mark_running(id, "previous-run/w0");
    WorkerSettings s;
    s.idle_poll = 20ms;
    s.crash_marker = root_ / "crashed";
    if (c.marker_left) std::ofstream(s.crash_marker) << "crashed\n";
    pool_ = std::make_unique<WorkerPool>(
        store_, blobs_, hub_, [] { return std::make_unique<FakeEngine>(); }, s);
    pool_->start();
    // The recorded interruption must contain "(crashed)" when the marker existed and "killed from
    // outside" otherwise.
    EXPECT_FALSE(fs::exists(s.crash_marker)) << "a marker is read once";
    EXPECT_EQ(wait_status(id, "complete"), "complete");
    const auto reasons = store_.interruptions(id);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find(c.reason), std::string::npos) << reasons[0];
    pool_->stop();
    // The pool is reset so the next case starts a new one against the same store.
    pool_.reset();
  }
}

}  // namespace
}  // namespace quorvel
