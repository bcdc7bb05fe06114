/*
 * Tests what the model catalog makes of a data folder and a set-up folder: which models it lists
 * and in which state, which folders it locates, which model and language a job may ask for, how it
 * cleans up after a download that was cut off, and which names it knows. The Catalog fixture
 * builds the database, blob store and settings but opens the catalog only when open() is called.
 * That lets each test lay out model folders and database rows before the catalog reads them. Every
 * fetch throws, so any download started here ends failed without touching a network.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "asr/whisper_languages.h"
#include "core/clock.h"
#include "models/model_catalog.h"
#include "temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A folder holding these four files is what these tests treat as an installed model, and an empty
// folder is not. Each file is written as 1 MiB, so an installed model's files add up to exactly 4
// MB.
void make_model(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* file : {"model.bin", "config.json", "tokenizer.json", "vocabulary.txt"})
    std::ofstream(folder / file) << std::string(1024 * 1024, 'w');
}

// A fetcher takes a URL, a destination, a byte limit and a check for cancellation. This one throws
// at once, so any download started with it ends failed.
const Fetcher kNoFetch = [](const std::string&, const fs::path&, std::uint64_t, const std::function<bool()>&) {
  throw std::runtime_error("no mirror in this test");
};

// A catalog over a data folder and a set-up models folder, both fresh.
struct Catalog {
  // data and setup are declared before db and blobs, and members are initialized in declaration
  // order. So the folders already exist when the initializer list calls data.path(). The settings
  // are passed, in order, as the built-in engine's name, the set-up folder, the mirror and the
  // runtime problem.
  explicit Catalog(std::string runtime_problem = {}, std::string mirror = {}, Fetcher fetcher = kNoFetch)
      : db((data.path() / "quorvel.db").string()), blobs(data.path()) {
    fs::create_directories(blobs.models());
    settings = {"builtin-engine", setup.path(), std::move(mirror), std::move(runtime_problem)};
    this->fetcher = std::move(fetcher);
  }
  // Each call constructs a new catalog in place of any earlier one. Call it only after the folders
  // and rows the test needs are set up.
  ModelCatalog& open() {
    catalog.emplace(db, blobs, settings, fetcher);
    return *catalog;
  }
  // This searches the listing by name and returns a null JSON value when no entry matches, so a
  // missing model fails is_object() plainly.
  nlohmann::json entry(const std::string& name) {
    for (const auto& m : catalog->list())
      if (m["name"] == name) return m;
    return nullptr;
  }

  TempDir data{"quorvel-models-data"};
  TempDir setup{"quorvel-models-setup"};
  Database db;
  BlobStore blobs;
  CatalogSettings settings;
  Fetcher fetcher;
  std::optional<ModelCatalog> catalog;
};

TEST(ModelCatalog, ListsEachModelAsInstalledNotInstalledOrNotUsable) {
  struct Case {
    const char* name;
    std::string runtime_problem;
    const char* model;
    bool downloaded;
    bool usable;
  };
  // Models in the set-up folder, in the data folder, and in a dropped-in folder with a
  // non-standard name all count as downloaded. A runtime problem makes installed models unusable
  // and gives the problem as their reason. The built-in engine is the exception: it stays
  // downloaded and usable, with no reason given.
  const Case cases[] = {
      {"installed by set-up", "", "base", true, true},
      {"downloaded into the data folder", "", "tiny", true, true},
      {"a converted folder dropped in", "", "distil-large-v3", true, true},
      {"not installed", "", "small", false, false},
      {"not installed, listed for download", "", "large-v3", false, false},
      {"installed, runtime missing", "no Python at /x", "base", true, false},
      {"the built-in engine without the runtime", "no Python at /x", "builtin-engine", true, true},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh catalog, because the runtime problem is fixed when the settings are
    // built.
    Catalog k(c.runtime_problem);
    make_model(k.setup.path() / "base");
    make_model(k.blobs.models() / "tiny");
    make_model(k.blobs.models() / "distil-large-v3");
    fs::create_directories(k.blobs.models() / "medium");  // a folder without the model's files
    k.open();
    const auto m = k.entry(c.model);
    ASSERT_TRUE(m.is_object()) << c.name;
    EXPECT_EQ(m["downloaded"], c.downloaded) << c.name << ": " << m.dump();
    EXPECT_EQ(m["usable"], c.usable) << c.name << ": " << m.dump();
    if (!c.runtime_problem.empty() && c.model != std::string("builtin-engine"))
      EXPECT_EQ(m.value("reason", ""), c.runtime_problem) << c.name;
    else
      EXPECT_FALSE(m.contains("reason")) << c.name << ": " << m.dump();
    // The "medium" folder exists but is empty, so in every case it must not count as downloaded.
    EXPECT_EQ(k.entry("medium")["downloaded"], false) << c.name;
  }
}

TEST(ModelCatalog, ListsTheStandardNamesInOrderAfterTheBuiltInEngine) {
  Catalog k;
  make_model(k.blobs.models() / "base");
  k.open();
  std::vector<std::string> names;
  for (const auto& m : k.catalog->list()) names.push_back(m["name"]);
  // The built-in engine comes first, then the standard names from smallest to largest, whether
  // installed or not.
  EXPECT_EQ(names, (std::vector<std::string>{"builtin-engine", "tiny", "base", "small", "medium", "large-v3"}));
  // An installed model's size is what its files hold; a missing one's the usual estimate.
  EXPECT_EQ(k.entry("base")["size_mb"], 4);
  // base is four 1 MiB files, so it reports 4. small is not installed and reports the usual
  // estimate of 466.
  EXPECT_EQ(k.entry("small")["size_mb"], 466);
  // locate gives a folder only for a model installed in one. The built-in engine has no folder,
  // and "../base" is refused rather than resolved outside the models folder.
  EXPECT_EQ(*k.catalog->locate("base"), k.blobs.models() / "base");
  EXPECT_FALSE(k.catalog->locate("small"));
  EXPECT_FALSE(k.catalog->locate("builtin-engine"));
  EXPECT_FALSE(k.catalog->locate("../base"));
}

TEST(ModelCatalog, AJobMayAskOnlyForAModelThatRunsAndALanguageItKnows) {
  struct Case {
    const char* name;
    std::string runtime_problem;
    const char* model;
    const char* language;
    const char* runs_with;  // the language the job runs with; nullptr: refused
    const char* detail_has;
  };
  // An empty language or "auto" both mean detection, and the job then runs with an empty language.
  // A code is lower-cased and loses its region, so "FR" becomes "fr" and "pt-BR" becomes "pt".
  // Names of languages and unknown codes are refused. The built-in engine takes only English or
  // detection. Each refusal lists the installed models, builtin-engine and base. When a runtime
  // problem keeps base from running, only builtin-engine is listed.
  const Case cases[] = {
      {"Whisper, language detected", "", "base", "", "", ""},
      {"Whisper, auto detects", "", "base", "auto", "", ""},
      {"Whisper, English", "", "base", "en", "en", ""},
      {"Whisper, German", "", "base", "de", "de", ""},
      {"Whisper, Hawaiian", "", "base", "haw", "haw", ""},
      {"Whisper, a code with its region", "", "base", "pt-BR", "pt", ""},
      {"Whisper, upper case", "", "base", "FR", "fr", ""},
      {"Whisper, an unknown code", "", "base", "xx", nullptr, "Unknown language code \"xx\""},
      {"Whisper, a language name", "", "base", "german", nullptr, "Unknown language code"},
      {"built-in, English", "", "builtin-engine", "en", "en", ""},
      {"built-in, detect", "", "builtin-engine", "", "", ""},
      {"built-in, German", "", "builtin-engine", "de", nullptr, "only US English"},
      {"not installed", "", "small", "", nullptr, "\"small\" is not installed. Installed models: builtin-engine, base."},
      {"unknown name", "", "huge", "", nullptr, "Unknown model \"huge\". Installed models: builtin-engine, base."},
      {"a name that is not text", "", "b\xc3" "ase", "", nullptr, "Unknown model (not plain text)."},
      {"a code that is not text", "", "base", "d\xff", nullptr, "Unknown language code (not plain text)"},
      {"runtime missing", "no Python at /x", "base", "", nullptr, "cannot run: no Python at /x"},
      {"runtime missing names only the built-in", "no Python at /x", "base", "", nullptr,
       "Installed models: builtin-engine."},
  };
  for (const auto& c : cases) {
    Catalog k(c.runtime_problem);
    make_model(k.setup.path() / "base");
    const auto r = k.open().job_model(c.model, c.language);
    // The result works like an expected value: ok() and its bool conversion say which side it
    // holds, -> reaches the accepted model, and error() gives the refusal.
    ASSERT_EQ(r.ok(), c.runs_with != nullptr) << c.name << ": " << (r ? "" : r.error().detail);
    if (r) {
      EXPECT_EQ(r->model, c.model) << c.name;
      EXPECT_EQ(r->language, c.runs_with) << c.name;
    } else {
      // Every refusal here is a 400 whose detail holds the quoted fragment.
      EXPECT_EQ(r.error().status, 400) << c.name;
      EXPECT_NE(r.error().detail.find(c.detail_has), std::string::npos) << c.name << ": " << r.error().detail;
    }
  }
}

TEST(WhisperLanguages, HoldEveryCodeOnceAndOnlyCodes) {
  const auto codes = whisper_languages();
  // The list must hold exactly 100 distinct codes, each of 2 or 3 letters, and each must map to
  // itself.
  EXPECT_EQ(codes.size(), 100u);
  std::set<std::string_view> seen(codes.begin(), codes.end());
  EXPECT_EQ(seen.size(), codes.size());
  for (const auto code : codes) {
    EXPECT_TRUE(code.size() == 2 || code.size() == 3) << code;
    EXPECT_EQ(whisper_language_code(code), code);
  }
  // Anything that is not a code maps to the empty string.
  for (const char* code : {"", "auto", "xx", "e", "english", "zz-ZZ"}) EXPECT_EQ(whisper_language_code(code), "") << code;
}

TEST(ModelCatalog, ADownloadCutOffByAKillIsFailedAtTheNextStartAndItsPartialFolderGone) {
  Catalog k;
  // A row left in the downloading state, a partial folder and a stray .part file together stand in
  // for a process killed mid-download. Opening the catalog must mark the download failed with a
  // reason that says it stopped, and remove both leftovers.
  ModelStore(k.db).begin_download("medium");
  make_model(k.blobs.models() / ".partial-medium-1234");
  std::ofstream(k.blobs.models() / "ggml-medium.bin.part") << "old";
  k.open();
  const auto m = k.entry("medium");
  EXPECT_EQ(m["download_state"], "failed");
  EXPECT_EQ(m["downloaded"], false);
  EXPECT_NE(m.value("download_error", "").find("stopped"), std::string::npos) << m.dump();
  EXPECT_FALSE(fs::exists(k.blobs.models() / ".partial-medium-1234"));
  EXPECT_FALSE(fs::exists(k.blobs.models() / "ggml-medium.bin.part"));
  // It can be asked for again.
  EXPECT_EQ(k.catalog->start_download("medium").value()["status"], "downloading");
  k.catalog->join();
}

TEST(ModelCatalog, AModelWhoseFolderWasTakenAwayCanBeFetchedAgain) {
  Catalog k;
  make_model(k.blobs.models() / "tiny");
  // A finished download recorded in the database counts only while its folder exists.
  ModelStore(k.db).finish_download("tiny", ModelState::Downloaded);
  auto& catalog = k.open();
  EXPECT_EQ(catalog.start_download("tiny").value()["status"], "downloaded");
  fs::remove_all(k.blobs.models() / "tiny");
  // Once the folder is removed, the entry loses its download_state, and a new start fetches again.
  // Here that fetch fails through kNoFetch.
  EXPECT_FALSE(k.entry("tiny").contains("download_state"));
  EXPECT_EQ(catalog.start_download("tiny").value()["status"], "downloading");
  catalog.join();
  EXPECT_EQ(k.entry("tiny")["download_state"], "failed");
}

TEST(ModelCatalog, KnowsOnlyItsNames) {
  Catalog k;
  make_model(k.blobs.models() / "custom-1");
  auto& catalog = k.open();
  for (const char* n : {"tiny", "base", "small", "medium", "large-v3", "builtin-engine", "custom-1"})
    EXPECT_TRUE(catalog.knows(n)) << n;
  // Names must match exactly in case. Path-like names, partial-folder names and folders absent
  // when the catalog opened are all unknown.
  for (const char* n : {"large", "Base", "", "../base", ".partial-x", "custom-2"}) EXPECT_FALSE(catalog.knows(n)) << n;
  // Starting a download of a model already present answers "downloaded" at once, while an unknown
  // name is a 404.
  EXPECT_EQ(catalog.start_download("builtin-engine").value()["status"], "downloaded");
  EXPECT_EQ(catalog.start_download("custom-1").value()["status"], "downloaded");
  EXPECT_EQ(catalog.start_download("custom-2").error().status, 404);
}

}  // namespace
}  // namespace quorvel
