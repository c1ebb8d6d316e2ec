// Runs copies of the real launcher over temporary runtime trees. Each runtime's interpreter is
// a shell script that records how it was started.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// Interpreter script. It writes its $0, its physical working folder, PYTHONPATH (telling unset
// from empty via ${PYTHONPATH+x}), VELTRANE_DATA_DIR and each argument to $FAKE_RECORD, then ends
// as FAKE_EXIT says. With "signal" it sends SIGTERM to itself. With "linger" it writes its pid to
// $FAKE_RECORD.pid and execs sleep, keeping the same pid alive. Any other value is used as the
// exit code.
const char* kFakeInterpreter = R"SH(#!/bin/sh
{
  printf 'self=%s\n' "$0"
  printf 'cwd=%s\n' "$(pwd -P)"
  if [ -n "${PYTHONPATH+x}" ]; then printf 'pythonpath=%s\n' "$PYTHONPATH"; else echo 'pythonpath unset'; fi
  printf 'data_dir=%s\n' "${VELTRANE_DATA_DIR-}"
  for a in "$@"; do printf 'arg=%s\n' "$a"; done
} > "$FAKE_RECORD"
case "${FAKE_EXIT:-0}" in
  signal) kill -TERM $$ ;;
  linger) echo $$ > "$FAKE_RECORD.pid"; exec sleep 30 ;;
  *) exit "${FAKE_EXIT:-0}" ;;
esac
)SH";

// Prefix of the line the launcher writes to stderr before starting the interpreter.
const std::string kLaunching = "[veltrane-backend] launching: ";

// A temporary tree with the launcher copied to <root>/app/veltrane-backend.
class Tree {
 public:
  // The canonical root resolves any link in the temporary folder's path, so expected paths match
  // what the launcher prints and what pwd -P reports.
  Tree() : root_(fs::canonical(tmp_.path())) {
    fs::create_directories(root_ / "app");
    // Each tree gets its own copy, so the launcher's folder is root/app and the tree root is that
    // folder's parent.
    fs::copy_file(LAUNCHER_PATH, launcher());
    // Working folder kept apart from app; a runtime placed under it must never be chosen.
    fs::create_directories(root_ / "cwd");
  }

  const fs::path& root() const { return root_; }
  fs::path launcher() const { return root_ / "app" / "veltrane-backend"; }
  fs::path record() const { return root_ / "record.txt"; }
  static fs::path interpreter(const fs::path& runtime_root) {
    return runtime_root / "python" / "bin" / "python3";
  }

  // "rel" gets a fake interpreter; "dir:rel" a folder in its place; "link:rel" a link to a
  // fake interpreter elsewhere; "dangling:rel" a link to nothing.
  void add_runtime(const std::string& spec) {
    const auto colon = spec.find(':');
    const std::string kind = colon == std::string::npos ? "" : spec.substr(0, colon);
    // Without a colon, substr(0) keeps the whole spec as the runtime root. The interpreter always
    // lands at <runtime root>/python/bin/python3 inside the tree.
    const fs::path interp = interpreter(root_ / spec.substr(colon == std::string::npos ? 0 : colon + 1));
    fs::create_directories(interp.parent_path());
    if (kind.empty()) {
      testsupport::write_file(interp, kFakeInterpreter, fs::perms(0755));
    } else if (kind == "dir") {
      fs::create_directories(interp);
    } else if (kind == "link") {
      // The target path embeds the whole spec, so different specs never share a target file.
      const fs::path target = root_ / "elsewhere" / spec;
      testsupport::write_file(target, kFakeInterpreter, fs::perms(0755));
      fs::create_symlink(target, interp);
    } else if (kind == "dangling") {
      // The link points to a path that is never created, so stat on it fails.
      fs::create_symlink(root_ / "nothing-here", interp);
    }
  }

  RunResult run(std::vector<std::string> extra_env, const fs::path& cwd) const {
    // The child's environment holds only PATH, FAKE_RECORD and extra_env, so nothing from the test
    // process's own environment reaches the launcher.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "FAKE_RECORD=" + record().string()};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return testsupport::run({launcher().string()}, env, cwd);
  }

  std::string recorded() const { return testsupport::read_file(record()); }

 private:
  TempDir tmp_;
  fs::path root_;
};

// Replaces every "{T}" with the tree root, e.g. "{T}/res" becomes "<root>/res".
std::string expand(std::string s, const fs::path& root) {
  for (auto at = s.find("{T}"); at != std::string::npos; at = s.find("{T}")) {
    s.replace(at, 3, root.string());
  }
  return s;
}

struct SearchCase {
  const char* name;
  std::vector<std::string> runtimes;
  std::optional<std::string> resources;  // VELTRANE_RESOURCES_DIR; {T} is the tree's root
  std::string chosen;                    // runtime root relative to the tree; empty: none found
  std::vector<std::string> tried;        // when none is found: the candidates in order
};

// Candidate order relative to the tree is: $VELTRANE_RESOURCES_DIR/python-runtime,
// app/python-runtime, app/resources/python-runtime, resources/python-runtime,
// app/python-x86_64-unknown-linux-gnu. In EarlierCandidateWins the fourth beats the fifth. In
// NonUtf8ResourcesIgnored the resources value names a real runtime but is dropped for its \xff
// byte, so the triple folder is chosen.
const SearchCase kSearchCases[] = {
    {"LauncherFolderRuntime", {"app/python-runtime"}, std::nullopt, "app/python-runtime", {}},
    {"ResourcesVariableComesFirst",
     {"res/python-runtime", "app/python-runtime"}, "{T}/res", "res/python-runtime", {}},
    {"ResourcesWithoutRuntimeFallsThrough",
     {"app/python-runtime"}, "{T}/res", "app/python-runtime", {}},
    // An empty value must not become the relative "python-runtime" of the working folder.
    {"EmptyResourcesIgnored",
     {"cwd/python-runtime", "app/resources/python-runtime"}, "", "app/resources/python-runtime", {}},
    {"NonUtf8ResourcesIgnored",
     {"res\xff/python-runtime", "app/python-x86_64-unknown-linux-gnu"}, "{T}/res\xff",
     "app/python-x86_64-unknown-linux-gnu", {}},
    {"ResourcesBesideLauncher", {"app/resources/python-runtime"}, std::nullopt,
     "app/resources/python-runtime", {}},
    {"ResourcesBesideLauncherFolder", {"resources/python-runtime"}, std::nullopt,
     "resources/python-runtime", {}},
    {"TargetTripleFolder", {"app/python-x86_64-unknown-linux-gnu"}, std::nullopt,
     "app/python-x86_64-unknown-linux-gnu", {}},
    {"EarlierCandidateWins",
     {"app/python-x86_64-unknown-linux-gnu", "resources/python-runtime"}, std::nullopt,
     "resources/python-runtime", {}},
    {"FolderInPlaceOfInterpreterSkipped",
     {"dir:app/python-runtime", "app/resources/python-runtime"}, std::nullopt,
     "app/resources/python-runtime", {}},
    {"LinkedInterpreterAccepted", {"link:app/python-runtime"}, std::nullopt, "app/python-runtime", {}},
    {"DanglingLinkSkipped",
     {"dangling:app/python-runtime", "app/python-x86_64-unknown-linux-gnu"}, std::nullopt,
     "app/python-x86_64-unknown-linux-gnu", {}},
    {"NoneFoundWithResources", {"dir:app/python-runtime"}, "{T}/res", "",
     {"{T}/res/python-runtime", "{T}/app/python-runtime", "{T}/app/resources/python-runtime",
      "{T}/resources/python-runtime", "{T}/app/python-x86_64-unknown-linux-gnu"}},
    {"NoneFoundWithoutResources", {}, std::nullopt, "",
     {"{T}/app/python-runtime", "{T}/app/resources/python-runtime", "{T}/resources/python-runtime",
      "{T}/app/python-x86_64-unknown-linux-gnu"}},
};

class RuntimeSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(RuntimeSearch, PicksTheFirstCandidateWithAnInterpreter) {
  const SearchCase& c = GetParam();
  Tree tree;
  for (const auto& r : c.runtimes) tree.add_runtime(r);
  // res always exists, so cases differ only in whether it holds a runtime.
  fs::create_directories(tree.root() / "res");
  std::vector<std::string> env;
  if (c.resources) env.push_back("VELTRANE_RESOURCES_DIR=" + expand(*c.resources, tree.root()));

  const RunResult r = tree.run(env, tree.root() / "cwd");

  // Nothing may reach stdout: the launcher prints only to stderr, and the script writes only to
  // its record file.
  EXPECT_EQ(r.out, "");
  if (c.chosen.empty()) {
    // Expected failure text: the candidate count, then one "tried" line per candidate in search
    // order. It comes with exit code 2 and no interpreter run.
    std::string want = "[veltrane-backend] FATAL: python-runtime not found (searched " +
                       std::to_string(c.tried.size()) + " candidates)\n";
    for (const auto& t : c.tried) want += "  tried: " + expand(t, tree.root()) + "\n";
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, want);
    EXPECT_FALSE(fs::exists(tree.record()));
  } else {
    const fs::path interp = Tree::interpreter(tree.root() / c.chosen);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, kLaunching + interp.string() + "\n");
    // self= is the interpreter's $0, showing the chosen runtime's interpreter was run through its
    // absolute path.
    EXPECT_NE(tree.recorded().find("self=" + interp.string() + "\n"), std::string::npos)
        << tree.recorded();
  }
}

// The name callback gives each case its own name in the test output.
INSTANTIATE_TEST_SUITE_P(Launcher, RuntimeSearch, testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The service's command line, working folder, search path and inherited environment.
TEST(LauncherChild, GetsTheServiceCommandLineAndEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> inherited;  // PYTHONPATH given to the launcher
    std::string tail;                      // what follows "<site-packages>:<root>"
  };
  // Empty and non-UTF-8 inherited values are dropped just like an unset one, so nothing follows
  // "<site-packages>:<root>".
  const Case cases[] = {
      {"unset", std::nullopt, ""},
      {"empty", "", ""},
      {"list", "/opt/a:/opt/b", ":/opt/a:/opt/b"},
      {"not UTF-8", "/opt/\xfe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    tree.add_runtime("app/python-runtime");
    // VELTRANE_DATA_DIR must reach the service unchanged.
    std::vector<std::string> env = {"VELTRANE_DATA_DIR=/data/dir"};
    if (c.inherited) env.push_back("PYTHONPATH=" + *c.inherited);

    const RunResult r = tree.run(env, tree.root() / "cwd");

    const fs::path rt = tree.root() / "app/python-runtime";
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(tree.recorded(),
              "self=" + (rt / "python/bin/python3").string() + "\n" +
                  "cwd=" + (tree.root() / "cwd").string() + "\n" +
                  "pythonpath=" + (rt / "venv/lib/python3.11/site-packages").string() + ":" +
                  rt.string() + c.tail + "\n" +
                  "data_dir=/data/dir\n"
                  "arg=-m\narg=uvicorn\narg=app.main:app\narg=--host\narg=127.0.0.1\n"
                  "arg=--port\narg=8000\n");
  }
}

TEST(LauncherChild, ExitCodeIsPassedOnAndNothingFollowsTheLaunchLine) {
  // For "signal" the script ends itself with SIGTERM (15), which the launcher must report as 143.
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"42", 42}, {"signal", 128 + 15}};
  for (const auto& [fake_exit, want] : cases) {
    SCOPED_TRACE(fake_exit);
    Tree tree;
    tree.add_runtime("app/python-runtime");
    // Whatever the exit code, stderr must hold the launch line and nothing after it.
    const RunResult r = tree.run({std::string("FAKE_EXIT=") + fake_exit}, tree.root());
    EXPECT_EQ(r.exit_code, want);
    EXPECT_EQ(r.err, kLaunching + Tree::interpreter(tree.root() / "app/python-runtime").string() + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// Every ending signal the launcher gets reaches the service, so the service never outlives it.
TEST(LauncherChild, EndingTheLauncherEndsTheService) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Tree tree;
    tree.add_runtime("app/python-runtime");
    const fs::path pid_file = tree.record().string() + ".pid";
    const auto launcher = testsupport::spawn(
        {tree.launcher().string()}, {"PATH=/usr/bin:/bin", "FAKE_RECORD=" + tree.record().string(), "FAKE_EXIT=linger"},
        tree.root(), tree.root() / "out.txt", tree.root() / "err.txt");
    // Waits up to 200 × 25 ms = 5 s for the lingering script to write its pid. The sleep it execs
    // keeps that pid.
    for (int i = 0; i < 200 && testsupport::read_file(pid_file).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const pid_t service = static_cast<pid_t>(std::stol(testsupport::read_file(pid_file)));

    ASSERT_EQ(::kill(launcher.pid, sig), 0);
    // The launcher must end as if the signal had killed it: 128 + sig.
    EXPECT_EQ(testsupport::wait_exit(launcher.pid), 128 + sig);
    // Signal 0 only probes whether the pid still exists. A surviving service is killed anyway, so
    // a failing case leaves no sleeper behind.
    const bool service_gone = ::kill(service, 0) != 0;
    if (!service_gone) ::kill(service, SIGKILL);
    EXPECT_TRUE(service_gone) << "the service outlived the launcher";
  }
}

TEST(LauncherChild, InterpreterThatCannotRunIsAFailure) {
  Tree tree;
  const fs::path interp = Tree::interpreter(tree.root() / "app/python-runtime");
  // Mode 0644: the file is a regular file, so the search accepts it. Execution then fails with
  // EACCES, which must yield exit code 3 after the launch line.
  testsupport::write_file(interp, kFakeInterpreter, fs::perms(0644));  // not executable

  const RunResult r = tree.run({}, tree.root());

  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.err, kLaunching + interp.string() + "\n" +
                       "[veltrane-backend] FATAL: failed to spawn python.exe at " + interp.string() +
                       ": Permission denied\n");
  // No record file means the interpreter never ran.
  EXPECT_FALSE(fs::exists(tree.record()));
}

TEST(LauncherMessages, PathsThatAreNotUtf8ArePrintedWithReplacementCharacters) {
  TempDir tmp;
  const fs::path base = fs::canonical(tmp.path());
  // 0xFF and 0xFE are never valid UTF-8 bytes, so each must show as one U+FFFD in messages.
  const fs::path dir = base / "bad\xff\xfe";
  fs::create_directories(dir);
  fs::copy_file(LAUNCHER_PATH, dir / "veltrane-backend");

  // No runtime exists beside this copy, so the launcher fails and lists its candidates, whose
  // paths contain the folder's raw name.
  const RunResult r = testsupport::run({(dir / "veltrane-backend").string()}, {"PATH=/usr/bin:/bin"}, base);

  const std::string shown = base.string() + "/bad\xEF\xBF\xBD\xEF\xBF\xBD";
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("  tried: " + shown + "/python-runtime\n"), std::string::npos) << r.err;
  // No raw ill-formed byte may reach stderr.
  EXPECT_EQ(r.err.find('\xff'), std::string::npos);
}

}  // namespace
