/*
 * Tests parse_deep_link against a table of URLs, and the debug and payload forms of the target. It
 * then runs handle_deep_link on a fake application. A valid link is logged, emitted as a deep-link
 * event, and shows and focuses a hidden main window; a malformed link is logged as a warning. A
 * payload that is not an array of strings that all parse as URLs is dropped whole, with no log.
 */
#include "app/deep_links.h"

#include <gtest/gtest.h>

#include "fake_app.h"

namespace veltrane {
namespace {

using Kind = DeepLinkTarget::Kind;

// A case with no kind must fail to parse; the id is checked only for cases that parse.
TEST(DeepLinkParsing, Table) {
  struct Case {
    const char* url;
    std::optional<Kind> kind;  // nothing: malformed
    const char* id;
  } cases[] = {
      {"veltrane://session/AB12CD", Kind::Session, "AB12CD"},
      {"veltrane://display///AB12CD", Kind::Display, "AB12CD"},
      {"veltrane://session/AB/CD", Kind::Session, "AB/CD"},
      {"veltrane://session/AB12CD?x=1#y", Kind::Session, "AB12CD"},
      {"VELTRANE://session/AB12CD", Kind::Session, "AB12CD"},  // the scheme is lower-cased
      {"veltrane://session/A%20B", Kind::Session, "A%20B"},    // escapes are kept
      // Read as the URL standard reads it: a raw space in the path is encoded, surrounding blanks
      // and inner tabs and line breaks are dropped; a space in the host still spoils the link.
      {"veltrane://session/AB 12CD", Kind::Session, "AB%2012CD"},
      {" veltrane://session/AB12CD\n", Kind::Session, "AB12CD"},
      {"veltrane://ses\tsion/AB\n12CD", Kind::Session, "AB12CD"},
      {"veltrane://ses sion/AB12CD", std::nullopt, ""},
      // The path as the standard serialises it: a "%" that starts no escape and "|" kept as
      // written, its encode set escaped in UTF-8, dot segments resolved.
      {"veltrane://session/AB%zz", Kind::Session, "AB%zz"},
      {"veltrane://session/AB|CD", Kind::Session, "AB|CD"},
      {"veltrane://session/A\"B<C>{D}`E", Kind::Session, "A%22B%3CC%3E%7BD%7D%60E"},
      {"veltrane://session/\xC3\x84" "B", Kind::Session, "%C3%84B"},
      {"veltrane://display/x/../AB12CD", Kind::Display, "AB12CD"},
      {"veltrane://session/AB/./CD/%2e%2E/EF", Kind::Session, "AB/EF"},
      {"veltrane://session/..", std::nullopt, ""},
      {"veltrane://session/", std::nullopt, ""},
      {"veltrane://session", std::nullopt, ""},
      {"veltrane://sessions/AB12CD", std::nullopt, ""},
      {"veltrane://Session/AB12CD", std::nullopt, ""},
      {"veltrane:AB12CD", std::nullopt, ""},
      {"veltrane:/session/AB12CD", std::nullopt, ""},
      {"other://session/AB12CD", std::nullopt, ""},
      {"https://session/AB12CD", std::nullopt, ""},
      {"not a url", std::nullopt, ""},
  };
  // The ASSERT ends the test at the first case whose success differs, so the checks below never
  // dereference an empty kind.
  for (const auto& c : cases) {
    auto t = parse_deep_link(c.url);
    ASSERT_EQ(t.has_value(), c.kind.has_value()) << c.url;
    if (!t) continue;
    EXPECT_EQ(t->kind, *c.kind) << c.url;
    EXPECT_EQ(t->session_id, c.id) << c.url;
  }
}

TEST(DeepLinkParsing, DebugFormAndPayload) {
  DeepLinkTarget t{Kind::Session, "AB12CD"};
  // The debug form is the kind's name followed by the quoted id; the payload uses the keys kind
  // (lower case) and session_id.
  EXPECT_EQ(t.debug(), "Session(\"AB12CD\")");
  EXPECT_EQ(DeepLinkTarget({Kind::Display, "X"}).debug(), "Display(\"X\")");
  EXPECT_EQ(t.payload().dump(), R"({"kind":"session","session_id":"AB12CD"})");
}

// Creates main hidden so a test can see whether handling a link shows it.
void add_hidden_main(fw::FakeApp& app) {
  fw::WindowOptions o;
  o.label = "main";
  o.visible = false;
  (void)app.create_window(o);
}

TEST(DeepLinkHandling, ValidLinkIsLoggedEmittedAndShowsMain) {
  fw::FakeApp app;
  add_hidden_main(app);
  log::Capture capture;
  // The filter is lowered to Info so the "Deep link received" line is captured, then set back to
  // Warn.
  log::set_filter(log::Level::Info);
  // The first URL names the unknown host "sessions", so it is warned about and skipped while the
  // second is still handled.
  handle_deep_link(app, fw::Json::array({"veltrane://sessions/X", "veltrane://session/AB12CD"}));
  log::set_filter(log::Level::Warn);
  EXPECT_EQ(capture.texts(log::Level::Warn), std::vector<std::string>{"Ignoring malformed deep link: veltrane://sessions/X"});
  EXPECT_EQ(capture.texts(log::Level::Info), std::vector<std::string>{"Deep link received: Session(\"AB12CD\")"});
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].target, "");
  EXPECT_EQ(app.emitted[0].event, "deep-link");
  EXPECT_EQ(app.emitted[0].payload, (fw::Json{{"kind", "session"}, {"session_id", "AB12CD"}}));
  EXPECT_TRUE(app.windows["main"].visible);
  // Focused exactly once, for the one valid link.
  EXPECT_EQ(app.windows["main"].focus_count, 1);
}

TEST(DeepLinkHandling, PayloadThatIsNotAListOfUrlsIsIgnoredWhole) {
  // Four payloads: a bare string, an array with a number, an array with a non-URL string, and
  // null. Each must leave no event, no log record, and main still hidden.
  for (const fw::Json& payload : {fw::Json("veltrane://session/AB12CD"), fw::Json::array({"veltrane://session/AB12CD", 5}),
                                  fw::Json::array({"veltrane://session/AB12CD", "no scheme"}), fw::Json()}) {
    fw::FakeApp app;
  add_hidden_main(app);
    log::Capture capture;
    handle_deep_link(app, payload);
    EXPECT_TRUE(app.emitted.empty()) << payload;
    EXPECT_TRUE(capture.records().empty()) << payload;
    EXPECT_FALSE(app.windows["main"].visible);
  }
}

// A raw space in the path is encoded rather than rejected, and the link after it is still emitted,
// in order.
TEST(DeepLinkHandling, ALinkWithARawSpaceDoesNotSpoilTheEvent) {
  fw::FakeApp app;
  handle_deep_link(app, fw::Json::array({"veltrane://session/AB 12CD", "veltrane://display/EF34GH"}));
  ASSERT_EQ(app.emitted.size(), 2u);
  EXPECT_EQ(app.emitted[0].payload["session_id"], "AB%2012CD");
  EXPECT_EQ(app.emitted[1].payload["session_id"], "EF34GH");
}

// No main window exists here, so nothing is shown, yet the event still goes out.
TEST(DeepLinkHandling, WithoutMainTheLinkIsStillEmitted) {
  fw::FakeApp app;
  handle_deep_link(app, fw::Json::array({"veltrane://display/AB12CD"}));
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].payload["kind"], "display");
}

}  // namespace
}  // namespace veltrane
