// A job that asks for Whisper "base" runs on it in a real server, as set-up installs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "client.h"
#include "server_process.h"

namespace quorvel::testing {
namespace {

// Skipped when the Whisper base model file is missing from the configured folder.
TEST(WhisperJob, BaseRunsTheJobAndTheResultSaysSo) {
  if (!fs::exists(fs::path(QUORVEL_WHISPER_MODELS) / "base" / "model.bin"))
    GTEST_SKIP() << "no Whisper base model in " << QUORVEL_WHISPER_MODELS << " (scripts/setup installs it)";
  const fs::path dir = fs::temp_directory_path() / ("quorvel-whisper-job-" + std::to_string(::getpid()));
  // Clears leftovers from an earlier run under the same process id.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "say.txt") << "Good evening. The committee approves the plan for the new library.";
  // espeak-ng must exit with status 0, or there is no recording to upload.
  ASSERT_EQ(std::system(("espeak-ng -v en-us -f '" + (dir / "say.txt").string() + "' -w '" +
                         (dir / "say.wav").string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  {
    ServerProcess server(dir / "data", 1);
    std::ifstream in(dir / "say.wav", std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "model" is sent as a plain form field with an empty filename, beside the file part.
    const auto r = post_form(server.port(), "/api/jobs", {{"file", wav, "say.wav"}, {"model", "base", ""}});
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string id = parse(r)["id"];
    const json job = wait_for(server.port(), id, {"complete", "failed"}, 240s);
    ASSERT_EQ(job["status"], "complete") << job.dump();
    // The requested "base" is recorded on the job as "whisper-base".
    EXPECT_EQ(job["model"], "whisper-base");
    const json result = parse(request(server.port(), "GET", "/api/jobs/" + id + "/result"));
    EXPECT_EQ(result["engine"], "whisper-base");
    EXPECT_EQ(result["language"], "en") << "detected, since the upload gave none";
    std::string text;
    for (const auto& s : result["segments"]) text += s["text"].get<std::string>() + " ";
    EXPECT_NE(text.find("committee approves the plan"), std::string::npos) << text;
  }
  // Removed after the scope above ends, so the server has been stopped before its data folder
  // goes.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::testing
