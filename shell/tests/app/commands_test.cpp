/*
 * Tests the shell's command table and argument decoding, then dispatch through a fake application.
 * The argument cases form a table of command, JSON arguments and an expected error fragment, each
 * checked with decode_command_args. The dispatch tests use Answers to collect every reply and
 * inspect the fake's scheduled tasks and windows.
 */
#include <gtest/gtest.h>

#include "app/command_args.h"
#include "app/shell.h"
#include "fake_app.h"

namespace veltrane {
namespace {

using fw::Json;

// The list is compared exactly and in order, so adding, removing or reordering a command means
// updating this test.
TEST(CommandTable, HoldsTheTenCommands) {
  EXPECT_EQ(command_names(),
            (std::vector<std::string>{"list_monitors", "dismiss_splash", "reset_app_data", "open_external_url",
                                      "open_display_window", "close_display_window", "exit_display_fullscreen",
                                      "register_virtual_camera", "unregister_virtual_camera",
                                      "open_microphone_settings"}));
}

// The table shows that extra keys are accepted, that a null value for a required key counts as
// missing, and that a key under another spelling ("wipe_models") leaves the required one missing.
TEST(CommandArguments, RequiredKeysAndTypesAreCheckedBeforeTheBody) {
  struct Case {
    const char* command;
    Json args;
    const char* error;  // empty: accepted
  } cases[] = {
      {"list_monitors", Json::object(), ""},
      {"list_monitors", {{"extra", 1}}, ""},
      {"dismiss_splash", Json::object(), ""},
      {"register_virtual_camera", Json::object(), ""},
      {"unregister_virtual_camera", Json::object(), ""},
      {"open_microphone_settings", Json::object(), ""},
      {"reset_app_data", {{"wipeModels", true}, {"wipeAll", false}, {"quit", true}}, ""},
      {"reset_app_data", {{"wipeModels", true}, {"wipeAll", false}}, "missing required argument 'quit'"},
      {"reset_app_data", {{"wipeModels", true}, {"wipeAll", false}, {"quit", nullptr}}, "missing required argument 'quit'"},
      {"reset_app_data", {{"wipeModels", "yes"}, {"wipeAll", false}, {"quit", true}}, "argument 'wipeModels' must be a boolean"},
      {"reset_app_data", {{"wipeModels", 1}, {"wipeAll", false}, {"quit", true}}, "argument 'wipeModels' must be a boolean"},
      {"reset_app_data", {{"wipe_models", true}, {"wipeAll", false}, {"quit", true}}, "missing required argument 'wipeModels'"},
      {"open_external_url", {{"url", "https://example.org"}}, ""},
      {"open_external_url", Json::object(), "missing required argument 'url'"},
      {"open_external_url", {{"url", 5}}, "argument 'url' must be a string"},
      {"open_display_window", {{"session", "AB12CD"}}, ""},
      {"open_display_window",
       {{"session", "AB12CD"}, {"channel", nullptr}, {"theme", "t"}, {"monitor", "1"}, {"fullscreen", true}, {"sendBackground", false}},
       ""},
      {"open_display_window", {{"channel", "main"}}, "missing required argument 'session'"},
      {"open_display_window", {{"session", 12}}, "argument 'session' must be a string"},
      {"open_display_window", {{"session", "A"}, {"fullscreen", "yes"}}, "argument 'fullscreen' must be a boolean or null"},
      {"open_display_window", {{"session", "A"}, {"monitor", 2}}, "argument 'monitor' must be a string or null"},
      {"close_display_window", {{"session", "AB12CD"}}, ""},
      {"close_display_window", {{"session", "AB12CD"}, {"channel", "main"}}, ""},
      {"close_display_window", {{"channel", "main"}}, "missing required argument 'session'"},
      {"close_display_window", {{"session", "A"}, {"channel", false}}, "argument 'channel' must be a string or null"},
      {"exit_display_fullscreen", {{"session", "AB12CD"}, {"channel", nullptr}}, ""},
      {"exit_display_fullscreen", Json::object(), "missing required argument 'session'"},
  };
  for (const auto& c : cases) {
    Result<CommandArgs> s = decode_command_args(c.command, c.args);
    // An empty error means the case must be accepted; otherwise decoding must fail.
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(s.ok()) << c.command << " " << c.args << ": " << s.error();
    } else {
      EXPECT_FALSE(s.ok()) << c.command << " " << c.args;
      // A substring match, so the decoder may add context around the quoted fragment.
      EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
    }
  }
}

// The same decoding from the text a page sends, as the fuzz target drives it: values come out as
// read, text that is not an object is an argument error, a name outside the table is unknown.
TEST(CommandArguments, DecodeFromTextGivesTheArgumentsOrTheError) {
  auto open = decode_command_args("open_display_window", std::string_view(R"({"session":"AB","monitor":"index:1","fullscreen":null})"));
  ASSERT_TRUE(open) << open.error();
  const auto& q = std::get<OpenDisplayRequest>(*open);
  EXPECT_EQ(q.session, "AB");
  EXPECT_EQ(q.monitor, "index:1");
  // A null fullscreen comes out false.
  EXPECT_FALSE(q.fullscreen);
  // Empty text counts as no arguments for a command that takes none.
  EXPECT_TRUE(std::holds_alternative<NoArgs>(*decode_command_args("list_monitors", std::string_view(""))));
  // Non-object JSON and malformed text such as "{" give the same message.
  for (const char* text : {"[1]", "\"x\"", "{", "3"})
    EXPECT_EQ(decode_command_args("list_monitors", std::string_view(text)).error(),
              "the arguments of list_monitors must be a JSON object") << text;
  EXPECT_EQ(decode_command_args("rm_rf", std::string_view("{}")).error(), "unknown command rm_rf");
}

// Each invocation's reply callback appends to got, so got shows how many answers came and in what
// order.
struct Answers {
  std::vector<Result<Json>> got;
  // Every invocation comes from the window labelled main.
  fw::Invocation call(fw::App& app, const std::string& command, Json args) {
    return fw::Invocation{app, "main", command, std::move(args), [this](Result<Json> r) { got.push_back(std::move(r)); }};
  }
};

TEST(CommandDispatch, RejectsBadArgumentsAtOnceAndRunsNoBody) {
  fw::FakeApp app;
  Answers answers;
  // The first call lacks quit and the second gives a number for session. dispatch_command still
  // returns true because the names are known, and both are answered at once with errors.
  ASSERT_TRUE(dispatch_command(answers.call(app, "reset_app_data", {{"wipeModels", true}, {"wipeAll", true}})));
  ASSERT_TRUE(dispatch_command(answers.call(app, "open_display_window", {{"session", 1}})));
  // A rejected argument list must schedule no task and open no window.
  EXPECT_TRUE(app.tasks.empty()) << "an asynchronous body was scheduled";
  ASSERT_EQ(answers.got.size(), 2u);
  EXPECT_FALSE(answers.got[0].ok());
  EXPECT_FALSE(answers.got[1].ok());
  EXPECT_TRUE(app.windows.empty());
}

TEST(CommandDispatch, SynchronousCommandsAnswerBeforeReturningAndUnknownNamesGoBack) {
  fw::FakeApp app;
  Answers answers;
  // A synchronous command answers before dispatch_command returns; here the ftp scheme is refused.
  ASSERT_TRUE(dispatch_command(answers.call(app, "open_external_url", {{"url", "ftp://example.org"}})));
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].error(), "only http(s) URLs are allowed");
  // An unknown name and a name containing '|' both return false and get no answer here, so the
  // count stays at one.
  EXPECT_FALSE(dispatch_command(answers.call(app, "no_such_command", Json::object())));
  EXPECT_FALSE(dispatch_command(answers.call(app, "window|minimize", Json::object())));
  EXPECT_EQ(answers.got.size(), 1u);
}

TEST(CommandDispatch, AsynchronousCommandsAnswerFromTheirTask) {
  fw::FakeApp app;
  Answers answers;
  // close_display_window answers only when the fake runs its queued task; before that, got is
  // empty.
  ASSERT_TRUE(dispatch_command(answers.call(app, "close_display_window", {{"session", "NONE"}})));
  EXPECT_TRUE(answers.got.empty());
  ASSERT_EQ(app.tasks.size(), 1u);
  app.run_tasks();
  EXPECT_EQ(answers.got.size(), 1u);
}

}  // namespace
}  // namespace veltrane
