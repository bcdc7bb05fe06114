// The permission table and sender checks, as the page meets them through the dispatcher.

#include <gtest/gtest.h>

#include "bridge/dispatcher.h"
#include "bridge/path_scope.h"
#include "fakes.h"
#include "services/dialog_service.h"
#include "services/fs_service.h"

namespace velmora {
namespace {

using testing::Answer;

// Wires one dispatcher with the fake dialog service, the file service on an inline runner, and the
// built-in services, all sharing one PathScope; the dispatcher's grants come from granted_four.
struct Bridge {
  testing::FakeDialogs dialogs;
  testing::InlineRunner runner;
  bridge::PathScope scope;
  bridge::Dispatcher dispatcher{testing::granted_four()};
  Bridge() {
    dispatcher.register_service(services::make_dialog_service(dialogs, scope, ""));
    dispatcher.register_service(services::make_fs_service(scope, runner));
    for (auto& s : bridge::builtin_services()) dispatcher.register_service(std::move(s));
  }
};

// Holds one row of the permission table: a command and the exact rejection text, or an empty text
// when the call must reach its service.
struct CommandCase {
  std::string command;
  std::string refusal;  // empty: reaches its service
};

// Makes gtest print a case as its quoted command, so the empty command shows as "" in test names
// and failures.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << "\"" << c.command << "\""; }

class CommandTable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTable, GrantsExactlyTheFourCommands) {
  Bridge b;
  Answer answer;
  // Every command gets the same payload and is sent as the own page, so only the command name
  // decides the outcome.
  b.dispatcher.dispatch(testing::json_call(GetParam().command, R"({"message":"m"})"), testing::own_page(), answer.fn());
  if (GetParam().refusal.empty()) {
    // A granted command reaches its service: the dialog opens or the write is checked.
    bool reached = b.dialogs.saves.size() + b.dialogs.messages.size() + b.dialogs.confirms.size() == 1 ||
                   answer.error() == "missing file path";
    EXPECT_TRUE(reached) << answer.error();
  } else {
    // The rejection text tells the two failures apart: "not allowed by ACL" is for a command a
    // service provides but which is not granted, and "not found" is for a command that no service
    // provides.
    EXPECT_EQ(answer.error(), GetParam().refusal);
    EXPECT_TRUE(b.dialogs.saves.empty() && b.dialogs.messages.empty() && b.dialogs.confirms.empty());
  }
}

// Also covers a name without the plugin: prefix, a service with no command, and the empty command,
// whose message ends up with two spaces.
INSTANTIATE_TEST_SUITE_P(
    Permissions, CommandTable,
    ::testing::Values(CommandCase{"plugin:dialog|save", ""}, CommandCase{"plugin:dialog|message", ""},
                      CommandCase{"plugin:dialog|confirm", ""}, CommandCase{"plugin:fs|write_file", ""},
                      CommandCase{"plugin:dialog|open", "Command plugin:dialog|open not allowed by ACL"},
                      CommandCase{"plugin:dialog|ask", "Command plugin:dialog|ask not allowed by ACL"},
                      CommandCase{"plugin:fs|read_file", "Command plugin:fs|read_file not allowed by ACL"},
                      CommandCase{"plugin:fs|remove", "Command plugin:fs|remove not allowed by ACL"},
                      CommandCase{"plugin:window|close", "Command plugin:window|close not allowed by ACL"},
                      CommandCase{"plugin:dialog|nope", "Command plugin:dialog|nope not found"},
                      CommandCase{"plugin:shell|open", "Command plugin:shell|open not found"},
                      CommandCase{"dialog|save", "Command dialog|save not found"},
                      CommandCase{"plugin:dialog", "Command plugin:dialog not found"},
                      CommandCase{"", "Command  not found"}));

// Judging by which field each case below changes, a Sender is built from a window label, an
// optional Origin header, the page URL and whether the token is present.
struct SenderCase {
  const char* what;
  bridge::Sender sender;
  bool allowed;
};

void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.what; }

class SenderTable : public ::testing::TestWithParam<SenderCase> {};

// Uses confirm because it is granted, so only the sender decides whether it goes through.
TEST_P(SenderTable, OnlyTheTopFrameOfOurOwnPageInWindowMain) {
  Bridge b;
  Answer answer;
  b.dispatcher.dispatch(testing::json_call("plugin:dialog|confirm", R"({"message":"sure?"})"), GetParam().sender,
                        answer.fn());
  if (GetParam().allowed) {
    EXPECT_EQ(b.dialogs.confirms, std::vector<std::string>{"sure?"});
    // confirm leaves the reply pending until the user answers, so having no result yet means the
    // call got through.
    EXPECT_FALSE(answer.result.has_value());  // waits for the user
  } else {
    EXPECT_EQ(answer.error(), "Command plugin:dialog|confirm not allowed by ACL");
    EXPECT_TRUE(b.dialogs.confirms.empty());
  }
}

// Each refused case differs from the first allowed case in one field: the window, the origin, the
// page URL or the token. A host that merely begins with localhost is refused too.
INSTANTIATE_TEST_SUITE_P(
    Senders, SenderTable,
    ::testing::Values(
        SenderCase{"same-origin POST", {"main", std::nullopt, "app://localhost/index.html", true}, true},
        SenderCase{"own Origin header", {"main", "app://localhost", "app://localhost/editorial/7", true}, true},
        SenderCase{"another window", {"other", std::nullopt, "app://localhost/index.html", true}, false},
        SenderCase{"no window", {"", std::nullopt, "app://localhost/index.html", true}, false},
        SenderCase{
            "foreign frame origin", {"main", "http://127.0.0.1:8765", "app://localhost/index.html", true}, false},
        SenderCase{"null origin", {"main", "null", "app://localhost/index.html", true}, false},
        SenderCase{"view navigated away", {"main", std::nullopt, "http://127.0.0.1:8765/", true}, false},
        SenderCase{"look-alike host", {"main", std::nullopt, "app://localhost.evil/x", true}, false},
        SenderCase{"missing token", {"main", std::nullopt, "app://localhost/index.html", false}, false}),
    testing::case_name);

// A handler that replies and then throws must leave the caller with exactly one answer, the
// successful one; the throw adds no second, error reply.
TEST(Dispatcher, AnswersOnceWhenAHandlerThrowsAfterReplying) {
  // Grants only plugin:x|y to window main, so the service below is reachable from the own page.
  bridge::Dispatcher d({"main", {"plugin:x|y"}});
  d.register_service({"x",
                      {{"y",
                        [](const bridge::IpcRequest&, bridge::ReplyFn reply) {
                          reply(nlohmann::json(1));
                          throw std::runtime_error("late");
                        }}},
                      ""});
  Answer answer;
  d.dispatch(testing::json_call("plugin:x|y", "{}"), testing::own_page(), answer.fn());
  EXPECT_EQ(answer.calls, 1);
  EXPECT_TRUE(answer.ok());
}

// When the handler throws without replying, the exception's text becomes the single rejection.
TEST(Dispatcher, TurnsAThrowIntoTheRejectionText) {
  bridge::Dispatcher d({"main", {"plugin:x|y"}});
  d.register_service(
      {"x", {{"y", [](const bridge::IpcRequest&, bridge::ReplyFn) { throw std::runtime_error("disk on fire"); }}}, ""});
  Answer answer;
  d.dispatch(testing::json_call("plugin:x|y", "{}"), testing::own_page(), answer.fn());
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error(), "disk on fire");
}

}  // namespace
}  // namespace velmora
