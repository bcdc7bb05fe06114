// The dialog service: how defaultPath and filters open the save dialog, and the boxes' answers.

#include <gtest/gtest.h>

#include "bridge/path_scope.h"
#include "fakes.h"
#include "services/dialog_service.h"

namespace velmora {
namespace {

using nlohmann::json;
using testing::Answer;

// One defaultPath input with the folder and suggested name plan_save must derive from it; nullopt
// means the plan must leave that part unset.
struct PlanCase {
  const char* default_path;
  std::optional<std::string> folder, name;
};

// Lets gtest print a failing case as its quoted defaultPath; the quotes keep the empty-path case
// visible.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << "\"" << c.default_path << "\""; }

class DefaultPath : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DefaultPath, OpensFolderAndSuggestsName) {
  // Only these two paths count as existing folders, so the cases can tell a real folder from a
  // path whose parent merely looks like one, without touching the disk.
  auto is_dir = [](const std::string& p) { return p == "/home/u/Downloads" || p == "/"; };
  services::SavePlan plan = services::plan_save(json{{"defaultPath", GetParam().default_path}}, is_dir);
  EXPECT_EQ(plan.folder, GetParam().folder);
  EXPECT_EQ(plan.name, GetParam().name);
}

// Worked cases: '/home/u/Downloads' is a folder per is_dir, so it opens there with no name.
// '/home/u/Downloads/meeting.srt' is not, so it splits into folder and name.
// '/nowhere/meeting.srt' splits the same way although '/nowhere' is no folder. A bare name gets no
// folder, a trailing slash as in 'notes/' gives a folder without a name, and the empty path gives
// neither.
INSTANTIATE_TEST_SUITE_P(
    Rules, DefaultPath,
    ::testing::Values(PlanCase{"/home/u/Downloads", "/home/u/Downloads", std::nullopt},
                      PlanCase{"/home/u/Downloads/meeting.srt", "/home/u/Downloads", "meeting.srt"},
                      PlanCase{"/nowhere/meeting.srt", "/nowhere", "meeting.srt"},
                      PlanCase{"meeting.srt", std::nullopt, "meeting.srt"},
                      PlanCase{"/meeting.srt", "/", "meeting.srt"}, PlanCase{"/", "/", std::nullopt},
                      PlanCase{"notes/", "notes", std::nullopt}, PlanCase{"", std::nullopt, std::nullopt}));

// A defaultPath of 7 is not a string, so the plan must have neither folder nor name. Among the
// filters the bare 3 is dropped, while an entry with a name but no extensions is kept with an
// empty list, so three of four survive in input order.
TEST(SavePlan, KeepsFiltersInOrderAndSkipsWhatIsNotAFilter) {
  json options = json::parse(R"({"defaultPath": 7, "filters": [
      {"name": "Subtitles", "extensions": ["srt", "vtt"]}, 3,
      {"name": "Word", "extensions": ["docx"]}, {"name": "All"}]})");
  services::SavePlan plan = services::plan_save(options, [](const std::string&) { return false; });
  EXPECT_FALSE(plan.folder || plan.name);
  ASSERT_EQ(plan.filters.size(), 3u);
  EXPECT_EQ(plan.filters[0].name, "Subtitles");
  EXPECT_EQ(plan.filters[0].extensions, (std::vector<std::string>{"srt", "vtt"}));
  EXPECT_EQ(plan.filters[1].name, "Word");
  EXPECT_TRUE(plan.filters[2].extensions.empty());
}

// Relies on /tmp existing as a directory on the test host, so is_existing_directory makes it the
// folder rather than a name.
TEST(SavePlan, UsesTheRealFileSystemForFolders) {
  services::SavePlan plan = services::plan_save(json{{"defaultPath", "/tmp"}}, services::is_existing_directory);
  EXPECT_EQ(plan.folder, "/tmp");
  EXPECT_FALSE(plan.name);
}

// Host folder layout (downloads, home) and the start folder the dialog must pick; what names the
// generated case.
struct StartCase {
  const char* what;
  std::optional<std::string> downloads;
  std::string home;
  std::optional<std::string> folder;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class StartFolder : public ::testing::TestWithParam<StartCase> {};

// Without a folder from the page the dialog opens in Downloads, or home; never wherever the
// shell was started (what GTK does when given no folder).
TEST_P(StartFolder, OpensInDownloadsOrHome) {
  // Only Downloads and home exist; a downloads entry naming any other path counts as missing.
  auto is_dir = [](const std::string& p) { return p == "/home/u/Downloads" || p == "/home/u"; };
  const services::UserFolders folders{GetParam().downloads, GetParam().home};
  // The start folder is checked alone and again through plan_save, where a bare file name leaves
  // the folder to the start folder while the name passes through unchanged.
  EXPECT_EQ(services::save_start_folder(folders, is_dir), GetParam().folder);
  services::SavePlan plan = services::plan_save(json{{"defaultPath", "meeting.srt"}}, is_dir, folders);
  EXPECT_EQ(plan.folder, GetParam().folder);
  EXPECT_EQ(plan.name, "meeting.srt");
}

// Downloads wins when it exists; a missing, unset or empty Downloads falls back to home; with no
// Downloads and an empty home there is no folder at all. The lambda names each case after its what
// field, which must stay a valid gtest name.
INSTANTIATE_TEST_SUITE_P(
    Rules, StartFolder,
    ::testing::Values(StartCase{"downloads", "/home/u/Downloads", "/home/u", "/home/u/Downloads"},
                      StartCase{"no_downloads_set", std::nullopt, "/home/u", "/home/u"},
                      StartCase{"downloads_missing", "/home/u/Téléchargements", "/home/u", "/home/u"},
                      StartCase{"downloads_empty", "", "/home/u", "/home/u"},
                      StartCase{"nothing_known", std::nullopt, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

// Both a folder path and a file inside it must open in /srv/out even though Downloads exists, so
// the page's own folder beats the start folder.
TEST(SavePlan, AFolderFromThePageWinsOverTheStartFolder) {
  auto is_dir = [](const std::string& p) { return p == "/home/u/Downloads" || p == "/srv/out"; };
  const services::UserFolders folders{"/home/u/Downloads", "/home/u"};
  for (const char* path : {"/srv/out", "/srv/out/a.srt"}) {
    EXPECT_EQ(services::plan_save(json{{"defaultPath", path}}, is_dir, folders).folder, "/srv/out") << path;
  }
}

// Letters become two-case brackets, digits pass unchanged, and glob characters are bracketed so
// they match literally; a lone '*' is the exception and stays a bare wildcard.
TEST(ExtensionPattern, MatchesEitherCaseAndEscapesGlobCharacters) {
  EXPECT_EQ(services::extension_pattern("csv"), "*.[cC][sS][vV]");
  EXPECT_EQ(services::extension_pattern("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(services::extension_pattern("a*b"), "*.[aA][*][bB]");
  EXPECT_EQ(services::extension_pattern("*"), "*");
}

// SetUp registers the dialog service over the fixture's fake dialogs and path scope, which are
// constructed before SetUp runs.
class Boxes : public ::testing::Test {
 protected:
  void SetUp() override { dispatcher.register_service(services::make_dialog_service(dialogs, scope, "")); }
  // Dispatches as the app's own page and returns the collector; its result is filled only when the
  // test later fires the fake's pending callback.
  Answer call(const std::string& command, const std::string& body) {
    Answer a;
    dispatcher.dispatch(testing::json_call(command, body), testing::own_page(), a.fn());
    return a;
  }
  testing::FakeDialogs dialogs;
  bridge::PathScope scope;
  bridge::Dispatcher dispatcher{testing::granted_four()};
};

TEST_F(Boxes, ConfirmAnswersTheUsersChoice) {
  // Each call replaces the fake's pending callback, so the loop checks that true and false each
  // come back unchanged.
  for (bool choice : {true, false}) {
    Answer a = call("plugin:dialog|confirm", R"({"message":"Delete this job?"})");
    EXPECT_FALSE(a.result) << "answered before the user chose";
    dialogs.pending_confirm(choice);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.result->value(), json(choice));
  }
  // confirms records every text shown; the last is the second call's message.
  EXPECT_EQ(dialogs.confirms.back(), "Delete this job?");
}

TEST_F(Boxes, MessageAnswersWhenClosed) {
  Answer a = call("plugin:dialog|message", R"({"message":"Saved"})");
  EXPECT_FALSE(a.result);
  dialogs.pending_message();
  ASSERT_TRUE(a.ok());
  // A message box answers null once closed, and its text is recorded exactly once.
  EXPECT_TRUE(a.result->value().is_null());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Saved"});
}

TEST_F(Boxes, RefuseAPayloadWithoutAMessage) {
  // An empty object, a non-string message, a JSON array and unparsable text must all be refused
  // with an error naming the message field, and none may reach the fake's confirm.
  for (const char* body : {"{}", R"({"message": 3})", "[]", "not json"}) {
    Answer a = call("plugin:dialog|confirm", body);
    EXPECT_FALSE(a.ok()) << body;
    EXPECT_NE(a.error().find("message"), std::string::npos);
  }
  EXPECT_TRUE(dialogs.confirms.empty());
}

// The reply callback checks the scope at the moment it runs, so the test passes only if the chosen
// path is allowed before the answer is sent.
TEST_F(Boxes, SaveGrantsThePathBeforeAnswering) {
  bool granted_at_answer = false;
  dispatcher.dispatch(
      testing::json_call("plugin:dialog|save",
                         R"({"options":{"defaultPath":"out.srt","filters":[{"name":"SRT","extensions":["srt"]}]}})"),
      testing::own_page(), [&](bridge::CommandResult) { granted_at_answer = scope.allows("/tmp/out.srt"); });
  ASSERT_EQ(dialogs.saves.size(), 1u);
  EXPECT_EQ(dialogs.saves[0].name, "out.srt");
  // A bare file name gives no folder here because the fake's folders are left default, so neither
  // Downloads nor home is known.
  EXPECT_FALSE(dialogs.saves[0].folder);
  ASSERT_EQ(dialogs.saves[0].filters.size(), 1u);
  // Firing the stored callback plays the user picking this path; only then does the service
  // answer.
  dialogs.pending_save(std::string("/tmp/out.srt"));
  EXPECT_TRUE(granted_at_answer);
}

TEST_F(Boxes, SaveOpensInTheHostsDownloadsFolder) {
  // TempDir exists on the host, so it passes the real directory check as Downloads, while the home
  // entry does not exist.
  const std::string downloads = ::testing::TempDir();
  dialogs.folders = {downloads, "/nonexistent-home"};
  dispatcher.dispatch(testing::json_call("plugin:dialog|save", R"({"options":{"defaultPath":"minutes.docx"}})"),
                      testing::own_page(), [](bridge::CommandResult) {});
  ASSERT_EQ(dialogs.saves.size(), 1u);
  // The start folder comes from the dialog host's user_folders, here the fake's folders field.
  EXPECT_EQ(dialogs.saves[0].folder, downloads);
  EXPECT_EQ(dialogs.saves[0].name, "minutes.docx");
}

}  // namespace
}  // namespace velmora
