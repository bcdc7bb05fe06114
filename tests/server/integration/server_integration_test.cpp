/*
 * Drives a real server process end to end with recordings synthesized by flite and sox: upload,
 * progress socket, result, downloads checked by ffprobe and LibreOffice, refusals, deletion,
 * restart after a kill, model downloads from a local python3 mirror, and two workers. Fixtures
 * makes the recordings once, on its first get(), and removes them at program exit. ServerTest
 * shares one server across its tests, so jobs left by one test are still listed in the next. The
 * other tests start their own servers, each with its own data directory under the fixture
 * directory. The transcript is scored by word error rate against the spoken sentences.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "client.h"
#include "server_process.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Lowercases the text and splits it at any character that is neither alphanumeric nor an
// apostrophe. The appended space flushes the last word, so "Order, now!" gives {"order", "now"}.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

// d[i][j] is the fewest word insertions, deletions and substitutions that turn the first i
// reference words into the first j hypothesis words. The distance is divided by the reference
// length, so "the council will" against "the counsel will" gives 1/3.
double word_error_rate(const std::string& reference, const std::string& hypothesis) {
  auto r = words(reference), h = words(hypothesis);
  std::vector<std::vector<int>> d(r.size() + 1, std::vector<int>(h.size() + 1));
  for (std::size_t i = 0; i <= r.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= h.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= r.size(); ++i)
    for (std::size_t j = 1; j <= h.size(); ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (r[i - 1] == h[j - 1] ? 0 : 1)});
  return static_cast<double>(d[r.size()][h.size()]) / static_cast<double>(r.size());
}

// These are spoken in this order, one per turn, and joined with spaces they form the reference
// transcript.
const char* kSentences[] = {
    "The council will now come to order.",
    "The clerk will call the roll of the members present tonight.",
    "The motion to approve the budget for the public library passed with five votes.",
    "We will hear public comment on the new park before the next item.",
};

// This is a function-local static, so it is built on the first get() and destroyed at program
// exit, which removes dir with all recordings and downloads.
class Fixtures {
 public:
  static Fixtures& get() {
    static Fixtures f;
    return f;
  }
  fs::path dir;
  fs::path meeting;       // about 15 s of speech, four turns
  fs::path long_meeting;  // the same, repeated: long enough to interrupt
  std::string reference;

  ~Fixtures() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

 private:
  Fixtures() {
    dir = fs::temp_directory_path() / ("quorvel-it-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Two voices take turns, so the recording has two speakers.
    const char* voices[] = {"rms", "awb", "rms", "awb"};
    std::string parts;
    for (int i = 0; i < 4; ++i) {
      const auto wav = dir / ("turn" + std::to_string(i) + ".wav");
      run(std::string("flite -voice ") + voices[i] + " -t \"" + kSentences[i] + "\" -o " + wav.string());
      // pause.wav is only named here, and it is created below before the sox command that reads it
      // runs.
      parts += " " + wav.string() + " " + (dir / "pause.wav").string();
      reference += std::string(kSentences[i]) + " ";
    }
    // 0.8 s of silence in the target format follows each turn.
    run("sox -n -r 16000 -c 1 -b 16 " + (dir / "pause.wav").string() + " trim 0 0.8");
    meeting = dir / "meeting.wav";
    // The four turns and their pauses are joined into one 16 kHz, mono, 16-bit file.
    run("sox" + parts + " -r 16000 -c 1 -b 16 " + meeting.string());
    long_meeting = dir / "long_meeting.wav";
    std::string repeated;
    // Four copies make the long recording about four times as long, so a job on it is still
    // processing when the tests act on it.
    for (int i = 0; i < 4; ++i) repeated += " " + meeting.string();
    run("sox" + repeated + " " + long_meeting.string());
  }
};

// Uploads as the app page would, with its origin, and checks that the job is queued and that the
// origin is echoed back. It returns an empty id if the reply has none, which callers assert
// against.
std::string submit(unsigned short port, const fs::path& file, const std::string& name,
                   const std::string& formats = R"(["json","txt","srt","docx"])") {
  auto r = post_form(port, "/api/jobs",
                     {{"file", read_file(file), name},
                      {"model", "pocketsphinx-en-us", ""},
                      {"output_formats", formats, ""}},
                     {{"Origin", "app://localhost"}});
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("access-control-allow-origin"), "app://localhost");
  auto j = parse(r);
  EXPECT_EQ(j["status"], "queued");
  return j.value("id", "");
}

class ServerTest : public ::testing::Test {
 protected:
  // The fixtures are built before the shared server starts, and all ServerTest tests then use the
  // same server and data.
  static void SetUpTestSuite() {
    Fixtures::get();
    server_ = new ServerProcess(Fixtures::get().dir / "shared-data");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static unsigned short port() { return server_->port(); }
  static inline ServerProcess* server_ = nullptr;
};

TEST_F(ServerTest, HealthAndCorsOnEveryReply) {
  auto health = request(port(), "GET", "/api/health", {{"Origin", "app://localhost"}});
  ASSERT_EQ(health.status, 200);
  auto info = parse(health);
  EXPECT_EQ(info["gpu"]["available"], false);
  EXPECT_FALSE(info["system"]["platform"].get<std::string>().empty());
  EXPECT_EQ(health.header("access-control-allow-origin"), "app://localhost");

  // allowed means the reply must echo the request's origin. Otherwise the header must be absent,
  // as for the LAN origin in the table.
  struct Case {
    std::string method, target, origin;
    int status;
    bool allowed;
  };
  const Case cases[] = {
      {"GET", "/api/nothing-here", "http://localhost:5173", 404, true},
      {"GET", "/api/jobs/does-not-exist", "app://localhost", 404, true},
      {"PUT", "/api/jobs", "app://localhost", 405, true},
      {"GET", "/api/health", "http://192.168.0.9:8000", 200, false},
      {"OPTIONS", "/api/jobs", "app://localhost", 204, true},
  };
  for (const auto& c : cases) {
    // The preflight method header is sent in every case, but only the OPTIONS case is a preflight.
    auto r = request(port(), c.method, c.target, {{"Origin", c.origin}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.header("access-control-allow-origin"), c.allowed ? c.origin : "") << c.target;
    // Every error reply must explain itself in a non-empty detail field.
    if (c.status >= 400) {
      EXPECT_FALSE(parse(r)["detail"].get<std::string>().empty()) << c.target;
    }
    if (c.method == "OPTIONS") {
      EXPECT_EQ(r.header("access-control-allow-headers"), "Content-Type");
      EXPECT_NE(r.header("access-control-allow-methods").find("DELETE"), std::string::npos);
    }
  }
}

TEST_F(ServerTest, TranscribesARecordingEndToEnd) {
  const auto& fx = Fixtures::get();
  const std::string id = submit(port(), fx.meeting, "Council meeting.wav");
  ASSERT_FALSE(id.empty());

  // Follow the progress socket as the page does, right after the upload.
  auto socket = follow_socket(port(), "/api/jobs/" + id + "/progress", "app://localhost", 120s);
  ASSERT_EQ(socket.refused_status, 0);
  ASSERT_FALSE(socket.messages.empty());
  EXPECT_TRUE(socket.closed_by_server);
  double last = -1;
  // Progress must never go down, and the last message must be exactly 1.0.
  for (const auto& m : socket.messages) {
    auto j = json::parse(m);
    const double p = j["progress"].get<double>();
    EXPECT_GE(p, last) << m;
    last = p;
  }
  EXPECT_EQ(last, 1.0);

  // The final message means stored: the result must be there at once.
  auto job = parse(request(port(), "GET", "/api/jobs/" + id));
  EXPECT_EQ(job["status"], "complete");
  EXPECT_EQ(job["model"], "pocketsphinx-en-us");
  EXPECT_EQ(job["requested_model"], "pocketsphinx-en-us");
  EXPECT_EQ(job["original_filename"], "Council meeting.wav");
  EXPECT_EQ(job["file_size"], static_cast<std::int64_t>(fs::file_size(fx.meeting)));
  auto res = request(port(), "GET", "/api/jobs/" + id + "/result");
  ASSERT_EQ(res.status, 200);
  auto result = parse(res);
  EXPECT_EQ(result["engine"], "pocketsphinx-en-us");
  // The synthesized recording lasts about 15 s, and the check allows ±6 s.
  EXPECT_NEAR(result["duration"].get<double>(), 15, 6);
  std::string text;
  for (const auto& s : result["segments"]) text += s["text"].get<std::string>() + " ";
  const double wer = word_error_rate(fx.reference, text);
  // Up to one word in four may be wrong. The rate is also printed, to track how well recognition
  // does.
  EXPECT_LE(wer, 0.25) << text;
  std::cerr << "WER " << wer * 100 << " %: " << text << '\n';

  // Every registered file downloads with its name, and a real reader accepts it.
  const auto files = result["output_files"];
  // The four formats are the ones submit requests by default.
  ASSERT_EQ(files.size(), 4u) << files.dump();
  const auto out = fx.dir / ("downloads-" + id);
  fs::create_directories(out);
  // output_files maps each format to a file name, and each download is saved as out.<format> for
  // the checks below.
  for (const auto& [format, name] : files.items()) {
    auto d = request(port(), "GET", "/api/jobs/" + id + "/download/" + encode_path_segment(name.get<std::string>()),
                     {{"Origin", "app://localhost"}});
    ASSERT_EQ(d.status, 200) << format;
    EXPECT_NE(d.header("content-disposition").find("attachment"), std::string::npos);
    EXPECT_EQ(d.header("access-control-allow-origin"), "app://localhost");
    std::ofstream(out / ("out." + format), std::ios::binary) << d.body;
  }
  EXPECT_EQ(json::parse(read_file(out / "out.json"))["segments"], result["segments"]);
  const std::string txt = read_file(out / "out.txt");
  for (const auto& s : result["segments"]) EXPECT_NE(txt.find(s["text"].get<std::string>()), std::string::npos) << txt;

  // ffprobe reads the SRT: one packet per cue, in time, covering the transcript.
  const auto packets =
      run("ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 " + (out / "out.srt").string());
  std::vector<std::pair<double, double>> cues;
  std::istringstream lines(packets);
  for (std::string line; std::getline(lines, line);) {
    auto comma = line.find(',');
    if (comma != std::string::npos)
      cues.emplace_back(std::stod(line.substr(0, comma)), std::stod(line.substr(comma + 1)));
  }
  ASSERT_GE(cues.size(), result["segments"].size()) << packets;
  EXPECT_NEAR(cues.front().first, result["segments"][0]["start"].get<double>(), 0.01);
  // The last cue must end where the last segment ends, within 10 ms.
  EXPECT_NEAR(cues.back().first + cues.back().second, result["segments"].back()["end"].get<double>(), 0.01);
  for (std::size_t i = 1; i < cues.size(); ++i) EXPECT_GE(cues[i].first, cues[i - 1].first);

  // LibreOffice opens the DOCX and the words are in it.
  if (fs::exists("/usr/bin/soffice")) {
    // The conversion writes out.txt in the same folder and replaces the TXT download, so the file
    // read next holds the DOCX's text. HOME points soffice at a writable profile folder.
    run("cd " + out.string() + " && HOME=" + out.string() +
        " soffice --headless --convert-to 'txt:Text (encoded):UTF8' out.docx >/dev/null 2>&1");
    const std::string docx_text = read_file(out / "out.txt");
    for (const auto& s : result["segments"])
      EXPECT_NE(docx_text.find(s["text"].get<std::string>()), std::string::npos) << docx_text;
  }

  // Range requests on a download.
  const std::string srt_name = encode_path_segment(files["srt"].get<std::string>());
  auto part = request(port(), "GET", "/api/jobs/" + id + "/download/" + srt_name, {{"Range", "bytes=0-9"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body.size(), 10u);
  auto beyond = request(port(), "GET", "/api/jobs/" + id + "/download/" + srt_name, {{"Range", "bytes=99999999-"}});
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(beyond.header("content-length"), "0");
  EXPECT_EQ(beyond.header("content-range").rfind("bytes */", 0), 0u);

  // A socket opened after the end gets the final message and is closed.
  auto late = follow_socket(port(), "/api/jobs/" + id + "/progress", "", 10s);
  ASSERT_EQ(late.messages.size(), 1u);
  EXPECT_EQ(json::parse(late.messages[0])["progress"], 1.0);
  EXPECT_TRUE(late.closed_by_server);
}

TEST_F(ServerTest, NonMediaFileFailsItsJobWithAReason) {
  const auto fake = Fixtures::get().dir / "notes.mp4";
  std::ofstream(fake) << "These are the clerk's notes, not a recording.\n";
  const std::string id = submit(port(), fake, "notes.mp4");
  auto socket = follow_socket(port(), "/api/jobs/" + id + "/progress", "app://localhost", 60s);
  ASSERT_FALSE(socket.messages.empty());
  auto last = json::parse(socket.messages.back());
  // A negative progress value marks the failure, and the message must give its reason.
  EXPECT_LT(last["progress"].get<double>(), 0);
  EXPECT_FALSE(last["message"].get<std::string>().empty());
  auto job = wait_for(port(), id, {"failed", "complete"});
  EXPECT_EQ(job["status"], "failed");
  EXPECT_FALSE(job["error"].get<std::string>().empty());
  // A failed job has no result, so the request conflicts (409) rather than being not found. The
  // health check shows the server is still running.
  EXPECT_EQ(request(port(), "GET", "/api/jobs/" + id + "/result").status, 409);
  EXPECT_EQ(request(port(), "GET", "/api/health").status, 200);
}

TEST_F(ServerTest, RefusesBadRequestsWithDetail) {
  const std::string wav = read_file(Fixtures::get().meeting);
  struct Case {
    const char* name;
    std::vector<FormPart> parts;
    int status;
  };
  // Each upload lacks something the server requires or sends a value it refuses, and each gets 400
  // with a detail.
  const Case uploads[] = {
      {"no file", {{"model", "base", ""}}, 400},
      {"empty file", {{"file", "", "empty.wav"}}, 400},
      {"bad speaker count", {{"file", wav, "a.wav"}, {"num_speakers", "99", ""}}, 400},
      {"bad formats", {{"file", wav, "a.wav"}, {"output_formats", "txt", ""}}, 400},
      {"language the engine cannot do",
       {{"file", wav, "a.wav"}, {"model", "pocketsphinx-en-us", ""}, {"language", "de", ""}},
       400},
  };
  for (const auto& c : uploads) {
    auto r = post_form(port(), "/api/jobs", c.parts);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_FALSE(parse(r)["detail"].get<std::string>().empty()) << c.name;
  }
  // The language case is sent again to check that its detail names the refused language.
  EXPECT_NE(parse(post_form(port(), "/api/jobs", uploads[4].parts))["detail"].get<std::string>().find("de"),
            std::string::npos);

  struct Get {
    std::string method, target;
    int status;
  };
  const Get gets[] = {
      {"GET", "/api/jobs/unknown", 404},
      {"GET", "/api/jobs/unknown/result", 404},
      {"DELETE", "/api/jobs/unknown", 404},
      {"GET", "/api/jobs/unknown/download/a.txt", 404},
      {"GET", "/api/jobs/x/download/..%2F..%2Fquorvel.db", 400},
      {"GET", "/api/jobs/x/download/%2e%2e", 400},
      {"GET", "/api/jobs/%2e%2e/download/quorvel.db", 400},
      {"POST", "/api/models/nonsense/download", 404},
  };
  for (const auto& g : gets) {
    auto r = request(port(), g.method, g.target);
    EXPECT_EQ(r.status, g.status) << g.target;
    EXPECT_FALSE(parse(r)["detail"].get<std::string>().empty()) << g.target;
  }
  // A registered job still serves only its own registered files.
  const std::string id = submit(port(), Fixtures::get().meeting, "m.wav", R"(["txt"])");
  wait_for(port(), id, {"complete", "failed"});
  // m.srt was never produced, and input.wav is not a registered output, so both are not found even
  // though the job exists.
  EXPECT_EQ(request(port(), "GET", "/api/jobs/" + id + "/download/m.srt").status, 404);
  EXPECT_EQ(request(port(), "GET", "/api/jobs/" + id + "/download/input.wav").status, 404);

  auto ws_unknown = follow_socket(port(), "/api/jobs/unknown/progress", "app://localhost", 5s);
  EXPECT_EQ(ws_unknown.refused_status, 404);
  auto ws_foreign = follow_socket(port(), "/api/jobs/" + id + "/progress", "http://evil.example", 5s);
  EXPECT_EQ(ws_foreign.refused_status, 403);

  // A page of another origin may post a form without a preflight: it must change nothing.
  const auto before = parse(request(port(), "GET", "/api/jobs")).size();
  auto foreign = post_form(port(), "/api/jobs", {{"file", wav, "a.wav"}}, {{"Origin", "http://evil.example"}});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(request(port(), "DELETE", "/api/jobs/" + id, {{"Origin", "http://evil.example"}}).status, 403);
  EXPECT_EQ(parse(request(port(), "GET", "/api/jobs")).size(), before);

  // The Content-Length alone, 6 GiB, is enough for 413, so the body never has to be sent.
  auto too_big =
      declare_body(port(), "POST", "/api/jobs", 6ull * 1024 * 1024 * 1024, "multipart/form-data; boundary=B");
  EXPECT_EQ(too_big.status, 413);
  EXPECT_FALSE(parse(too_big)["detail"].get<std::string>().empty());
  // The same applies to a JSON body of 8 MiB.
  auto big_json = declare_body(port(), "POST", "/api/models/base/download", 8 * 1024 * 1024, "application/json");
  EXPECT_EQ(big_json.status, 413);
}

TEST_F(ServerTest, AbortedUploadLeavesNoTemporaryFile) {
  // The upload is cut off after part of its body is sent. Then the uploads folder is polled for up
  // to 5 s (50 × 100 ms) until it is empty.
  abort_upload(port(), "/api/jobs", 50 * 1024 * 1024, 2 * 1024 * 1024);
  const auto uploads = server_->data() / "uploads";
  bool empty = false;
  for (int i = 0; i < 50 && !empty; ++i) {
    std::this_thread::sleep_for(100ms);
    empty = fs::is_empty(uploads);
  }
  EXPECT_TRUE(empty);
  EXPECT_EQ(request(port(), "GET", "/api/health").status, 200);
}

TEST_F(ServerTest, ModelsListAndBackgroundDownloadFailureIsRecorded) {
  auto list = parse(request(port(), "GET", "/api/models"));
  ASSERT_TRUE(list.is_array());
  EXPECT_EQ(list[0]["name"], "pocketsphinx-en-us");
  EXPECT_EQ(list[0]["downloaded"], true);
  std::vector<std::string> names;
  for (const auto& m : list) names.push_back(m["name"]);
  for (const char* whisper : {"tiny", "base", "small", "medium", "large-v3"})
    EXPECT_NE(std::find(names.begin(), names.end(), whisper), names.end()) << whisper;

  // The download request must return 202 in under 2 s, so the fetch runs in the background. With
  // no mirror configured, the fetch is expected to fail, and the state is polled for up to 5 s.
  const auto start = std::chrono::steady_clock::now();
  auto r = request(port(), "POST", "/api/models/small/download");
  EXPECT_EQ(r.status, 202);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  json small;
  for (int i = 0; i < 50; ++i) {
    for (const auto& m : parse(request(port(), "GET", "/api/models")))
      if (m["name"] == "small") small = m;
    if (small.value("download_state", "") == "failed") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(small["download_state"], "failed");
  EXPECT_EQ(small["downloaded"], false);
  EXPECT_FALSE(small.value("download_error", "").empty());
}

TEST_F(ServerTest, DeleteWhileProcessingRemovesTheJobAndItsFiles) {
  // The long recording keeps the job processing long enough for the delete to land mid-run.
  const std::string id = submit(port(), Fixtures::get().long_meeting, "long.wav");
  auto job = wait_for(port(), id, {"processing", "complete", "failed"});
  ASSERT_EQ(job["status"], "processing");
  EXPECT_EQ(request(port(), "DELETE", "/api/jobs/" + id).status, 204);
  EXPECT_EQ(request(port(), "GET", "/api/jobs/" + id).status, 404);
  bool gone = false;
  // The job's folder is polled for up to 10 s, because it may be removed after the delete reply.
  for (int i = 0; i < 100 && !gone; ++i) {
    std::this_thread::sleep_for(100ms);
    gone = !fs::exists(server_->data() / "jobs" / id);
  }
  EXPECT_TRUE(gone);
  for (const auto& j : parse(request(port(), "GET", "/api/jobs"))) EXPECT_NE(j["id"], id);
  // The worker is free for the next job.
  const std::string next = submit(port(), Fixtures::get().meeting, "next.wav", R"(["txt"])");
  EXPECT_EQ(wait_for(port(), next, {"complete", "failed"})["status"], "complete");
}

TEST(ServerRestart, JobSurvivesKillDuringProcessing) {
  const auto data = Fixtures::get().dir / "restart-data";
  ServerProcess server(data);
  const std::string id = submit(server.port(), Fixtures::get().long_meeting, "long.wav", R"(["json","srt"])");
  auto job = wait_for(server.port(), id, {"processing", "complete", "failed"});
  ASSERT_EQ(job["status"], "processing");
  // Half a second into processing, the server is killed. stop returns the negated signal for a
  // death by signal.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(server.stop(SIGKILL), -SIGKILL);

  // The server restarts on the same data directory, so the interrupted job must be picked up and
  // finished, with its SRT downloadable.
  server.start();
  auto done = wait_for(server.port(), id, {"complete", "failed"});
  EXPECT_EQ(done["status"], "complete") << done.dump();
  auto result = parse(request(server.port(), "GET", "/api/jobs/" + id + "/result"));
  EXPECT_FALSE(result["segments"].empty());
  EXPECT_EQ(
      request(server.port(), "GET",
              "/api/jobs/" + id + "/download/" + encode_path_segment(result["output_files"]["srt"].get<std::string>()))
          .status,
      200);
  // A clean exit after SIGTERM is reported as 0.
  EXPECT_EQ(server.stop(SIGTERM), 0) << "SIGTERM must stop the server cleanly";
}

// Binding port 0 on loopback lets the kernel pick a free port, which getsockname reads back. The
// socket is then closed so the mirror can bind that port.
unsigned short free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(ServerModels, FetchesFromALoopbackMirrorInTheBackground) {
  if (run("command -v python3").empty()) GTEST_SKIP() << "python3 serves the loopback mirror";
  // A converted model's folder as a mirror holds it, with the manifest scripts/model-manifest writes.
  const auto mirror_dir = Fixtures::get().dir / "mirror";
  const auto tiny = mirror_dir / "tiny";
  fs::create_directories(tiny);
  // The model file is 300000 bytes, so the size check after the download shows the whole file
  // arrived.
  std::ofstream(tiny / "model.bin", std::ios::binary) << std::string(300000, 'w');
  std::ofstream(tiny / "config.json") << "{}";
  std::ofstream(tiny / "tokenizer.json") << "{}";
  std::ofstream(tiny / "vocabulary.txt") << "a\n";
  run(std::string(QUORVEL_SOURCE_DIR) + "/scripts/model-manifest " + tiny.string() + " > " +
      (tiny / "manifest.json").string());
  const unsigned short mirror_port = free_port();
  const pid_t mirror = ::fork();
  // In the child, stderr is silenced and python3's http.server serves the mirror folder on
  // loopback. _exit(127) ends the child if exec fails.
  if (mirror == 0) {
    std::freopen("/dev/null", "w", stderr);
    const std::string port = std::to_string(mirror_port);
    ::execlp("python3", "python3", "-m", "http.server", port.c_str(), "--bind", "127.0.0.1", "--directory",
             mirror_dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The mirror gets a second to start listening before the server first uses it.
  std::this_thread::sleep_for(1s);
  {
    // The server lives in this block, so it is stopped before the mirror is killed.
    ServerProcess server(Fixtures::get().dir / "mirror-data", 1,
                         {"--model-mirror", "http://127.0.0.1:" + std::to_string(mirror_port) + "/"});
    struct Case {
      const char* model;
      const char* state;
    };
    const Case cases[] = {{"tiny", "downloaded"}, {"medium", "failed"}};  // the mirror has no medium
    for (const auto& c : cases) {
      EXPECT_EQ(request(server.port(), "POST", std::string("/api/models/") + c.model + "/download").status, 202);
      json m;
      // The model list is polled for up to 10 s (100 × 100 ms) until the download leaves the
      // downloading state.
      for (int i = 0; i < 100; ++i) {
        for (const auto& e : parse(request(server.port(), "GET", "/api/models")))
          if (e["name"] == c.model) m = e;
        if (m.value("download_state", "") != "downloading") break;
        std::this_thread::sleep_for(100ms);
      }
      EXPECT_EQ(m["download_state"], c.state) << m.dump();
      EXPECT_EQ(m["downloaded"], std::string(c.state) == "downloaded") << m.dump();
    }
    EXPECT_EQ(fs::file_size(server.data() / "models" / "tiny" / "model.bin"), 300000u);
    // A job for the model that failed to download is refused, naming what is installed.
    auto r = post_form(server.port(), "/api/jobs",
                       {{"file", read_file(Fixtures::get().meeting), "m.wav"}, {"model", "medium", ""}});
    EXPECT_EQ(r.status, 400) << r.body;
    // The refusal must list the installed models, and the check only needs this prefix to appear
    // in the detail.
    EXPECT_NE(parse(r).value("detail", "").find("Installed models: pocketsphinx-en-us"), std::string::npos) << r.body;
  }
  ::kill(mirror, SIGTERM);
  ::waitpid(mirror, nullptr, 0);
}

// A mirror that sends the manifest at once and then every file a byte every 200 ms.
constexpr const char* kTricklingMirror = R"py(
import http.server, json, sys, time
files = [{"name": n, "size": 1000000, "sha256": "0" * 64}
         for n in ("model.bin", "config.json", "tokenizer.json", "vocabulary.txt")]
class Mirror(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = json.dumps({"files": files}).encode() if self.path.endswith("/manifest.json") else None
        self.send_response(200)
        self.send_header("Content-Length", str(len(body) if body else 1000000))
        self.end_headers()
        if body:
            self.wfile.write(body)
            return
        while True:
            self.wfile.write(b"w")
            self.wfile.flush()
            time.sleep(0.2)
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Mirror).serve_forever()
)py";

// The error_code overload makes a missing models folder count as having no partial download.
bool has_partial(const fs::path& models) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(models, ec))
    if (e.path().filename().string().starts_with(".partial-")) return true;
  return false;
}

TEST(ServerModels, AStopCancelsADownloadAtOnceAndAKillLeavesNothingAfterTheNextStart) {
  if (run("command -v python3").empty()) GTEST_SKIP() << "python3 serves the loopback mirror";
  const unsigned short mirror_port = free_port();
  const pid_t mirror = ::fork();
  if (mirror == 0) {
    std::freopen("/dev/null", "w", stderr);
    const std::string port = std::to_string(mirror_port);
    ::execlp("python3", "python3", "-c", kTricklingMirror, port.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(1s);
  {
    ServerProcess server(Fixtures::get().dir / "trickle-data", 1,
                         {"--model-mirror", "http://127.0.0.1:" + std::to_string(mirror_port)});
    const auto models = server.data() / "models";
    const auto state = [&] {
      for (const auto& e : parse(request(server.port(), "GET", "/api/models")))
        if (e["name"] == "large-v3") return e;
      return json();
    };
    // The same data directory is used for both signals. After SIGTERM the stop itself must clean
    // up, while after SIGKILL the cleanup must happen on the next start.
    for (const int signal : {SIGTERM, SIGKILL}) {
      EXPECT_EQ(request(server.port(), "POST", "/api/models/large-v3/download").status, 202);
      // The test waits up to 5 s (100 × 50 ms) for the download's .partial- entry to appear.
      for (int i = 0; i < 100 && !has_partial(models); ++i) std::this_thread::sleep_for(50ms);
      ASSERT_TRUE(has_partial(models)) << signal;
      std::this_thread::sleep_for(500ms);  // a few bytes in
      const auto start = std::chrono::steady_clock::now();
      server.stop(signal);
      if (signal == SIGTERM) {
        // At one byte every 200 ms, a 1000000-byte file would take 200000 s, so a stop within 5 s
        // means the download was abandoned rather than waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the stop waited for the download";
        EXPECT_FALSE(has_partial(models)) << "a stop removes what it fetched";
      }
      server.start();
      EXPECT_FALSE(has_partial(models)) << signal;
      const auto m = state();
      EXPECT_EQ(m["download_state"], "failed") << signal << ": " << m.dump();
      // Both ways of stopping must leave the same recorded failure after the restart.
      EXPECT_EQ(m["download_error"], "The server stopped during the download") << signal;
      EXPECT_EQ(m["downloaded"], false) << signal;
    }
  }
  ::kill(mirror, SIGTERM);
  ::waitpid(mirror, nullptr, 0);
}

TEST(ServerWorkers, TwoWorkersRunEveryJobOnce) {
  ServerProcess server(Fixtures::get().dir / "workers-data", 2);
  std::vector<std::string> ids;
  // Four jobs on two workers make the workers take jobs at the same time.
  for (int i = 0; i < 4; ++i) ids.push_back(submit(server.port(), Fixtures::get().meeting, "m.wav", R"(["txt"])"));
  for (const auto& id : ids) EXPECT_EQ(wait_for(server.port(), id, {"complete", "failed"})["status"], "complete");
  const std::string logs = server.logs();
  for (const auto& id : ids) {
    std::size_t count = 0;
    // Each job's "<id>: processing" line must appear in the logs exactly once, so no job is taken
    // by both workers.
    for (auto at = logs.find(id + ": processing"); at != std::string::npos; at = logs.find(id + ": processing", at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << id;
  }
  auto list = parse(request(server.port(), "GET", "/api/jobs"));
  ASSERT_EQ(list.size(), 4u);
  // The job list is ordered newest first, so the last job submitted comes first.
  EXPECT_EQ(list[0]["id"], ids.back()) << "newest first";
}

}  // namespace
}  // namespace quorvel::testing
