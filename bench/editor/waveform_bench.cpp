// The waveform of a two-hour segment: the time to make it (decode and peaks, through
// POST /api/editor/waveform/{id}) against the ffmpeg command line decoding the same
// file to raw 16 kHz PCM, as a ratio; then the GET reply time of the kept waveform.
//
//   waveform_bench [SECONDS]   (default 7200)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "api_harness.h"
#include "http/server.h"
#include "integration/client.h"
#include "services_fixture.h"
#include "store/editorial_store.h"

using namespace quorvel;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Ends the whole bench with status 1 on any nonzero exit, so a missing or failing ffmpeg stops it
// before any timing.
void sh(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::cerr << "failed: " << cmd << '\n';
    std::exit(1);
  }
}

// Returns the upper middle value after sorting; the callers pass 50 samples, which gives index 25.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 7200;
  testing::TestServices ts;
  const fs::path media = ts.data.path() / "segment.m4a";
  std::cout << "making a " << seconds << " s segment (48 kHz AAC, speech-like noise bursts)...\n";
  // The volume expression is 1 for two seconds of every three and 0.05 for the third, giving
  // bursts with quiet gaps. The path is single-quoted for the shell.
  sh("ffmpeg -v error -y -f lavfi -i \"anoisesrc=r=48000:a=0.3,volume='if(lt(mod(t,3),2),1,0.05)':eval=frame\" -t " +
     std::to_string(seconds) + " -c:a aac -b:a 64k '" + media.string() + "'");

  // The command line's decode of the same file to the same raw form, best of three.
  std::vector<double> cli;
  // Three single-threaded ffmpeg decodes to mono 16 kHz signed 16-bit little-endian PCM; the
  // fastest one becomes the baseline.
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    sh("ffmpeg -v error -y -threads 1 -i '" + media.string() + "' -ac 1 -ar 16000 -f s16le '" +
       (ts.data.path() / "cli.pcm").string() + "'");
    cli.push_back(ms_since(t));
  }

  EditorialStore editorial(ts.db);
  const auto doc = editorial.document_for_folder("/bench/in/Council", "Council").id;
  // Registers the generated file as a segment of a document, so the waveform endpoint has a
  // segment id to work on.
  const auto seg = editorial.add_segment(doc, {media.string(), "segment.m4a", 1, 1}, "none").id;
  const std::string path = "/api/editor/waveform/" + seg;

  std::vector<double> make;
  std::size_t pairs = 0, bytes = 0;
  // Each POST makes the waveform again. pairs and bytes keep the last reply's number of peaks
  // entries and its JSON size.
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    const auto r = testing::call(ts.router, "POST", path);
    make.push_back(ms_since(t));
    if (r.status != 200) {
      std::cerr << "POST " << r.status << ": " << r.body << '\n';
      return 1;
    }
    pairs = nlohmann::json::parse(r.body)["peaks"].size();
    bytes = r.body.size();
  }

  std::vector<double> get;
  // These GETs go straight through the router with no socket, reading the waveform the POSTs kept.
  for (int i = 0; i < 50; ++i) {
    const auto t = Clock::now();
    const auto r = testing::call(ts.router, "GET", path);
    get.push_back(ms_since(t));
    if (r.status != 200) return 1;
  }

  // The same over loopback HTTP, through the server's own listener.
  http::ServerConfig config;
  // Port 0 lets listen pick a free port and return its number.
  config.port = 0;
  config.upload_dir = ts.blobs.uploads();
  http::Server server(config, ts.router);
  const auto port = server.listen();
  // The server runs on its own thread while this thread sends requests; stop and then join end it
  // before the figures are printed.
  std::thread serving([&] { server.run(false); });
  std::vector<double> loopback;
  for (int i = 0; i < 50; ++i) {
    const auto t = Clock::now();
    const auto r = testing::request(port, "GET", path);
    loopback.push_back(ms_since(t));
    if (r.status != 200) return 1;
  }
  server.stop();
  serving.join();

  // Both sides use their fastest of three runs, so 4000 ms against 2000 ms prints a ratio of 2.00.
  const double cli_ms = *std::min_element(cli.begin(), cli.end());
  const double make_ms = *std::min_element(make.begin(), make.end());
  std::printf("segment: %d s, waveform: %zu pairs, %zu bytes of JSON\n", seconds, pairs, bytes);
  std::printf("ffmpeg CLI decode to 16 kHz s16le PCM (best of 3): %.0f ms\n", cli_ms);
  std::printf("waveform made (decode + peaks + kept, best of 3):   %.0f ms\n", make_ms);
  std::printf("ratio waveform / CLI decode:                        %.2f\n", make_ms / cli_ms);
  std::printf("GET of the kept waveform (median of 50, no socket): %.2f ms\n", median(get));
  std::printf("GET over loopback HTTP, new connection each (median of 50): %.2f ms\n", median(loopback));
  return 0;
}
