// Locating the filter builds, the registration script, its log, and both outcome tables, run
// against a fake elevated runner.
#include "camera/registration.h"
#include "platform/camera_filter_fake.h"
#include "platform/elevated_runner_fake.h"
#include "platform/files_fake.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <thread>

using namespace veltrane::camera;
using veltrane::platform::FakeCameraFilterRegistrar;
using veltrane::platform::FakeElevatedRunner;
using std::nullopt;
using std::optional;
using std::string;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        string pattern = (fs::temp_directory_path() / "vcam-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

void write_file(const fs::path& path, const string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Plays the approved script: writes `log` to its standard output.
std::function<int(const FakeElevatedRunner::Call&)> script_writes(const string& log) {
    return [log](const FakeElevatedRunner::Call& call) {
        std::ofstream(call.output_path, std::ios::app) << log;
        return 0;
    };
}

}  // namespace

TEST(LocateSoftcam, PresentEmptyAndLinkedBuilds) {
    TempDir dir;
    const fs::path softcam = dir.path / "veltrane-data" / "softcam";
    EXPECT_EQ(locate_softcam_dlls(dir.path).x64, nullopt);

    write_file(softcam / "x64" / "softcam.dll", "MZ");
    write_file(softcam / "Win32" / "softcam.dll", "");  // zero bytes counts as absent
    FilterPaths found = locate_softcam_dlls(dir.path);
    EXPECT_EQ(found.x64, (softcam / "x64" / "softcam.dll").string());
    EXPECT_EQ(found.win32, nullopt);

    fs::remove(softcam / "Win32" / "softcam.dll");
    fs::create_symlink(softcam / "x64" / "softcam.dll", softcam / "Win32" / "softcam.dll");
    EXPECT_TRUE(locate_softcam_dlls(dir.path).win32);  // links are followed
    fs::remove(softcam / "x64" / "softcam.dll");
    EXPECT_EQ(locate_softcam_dlls(dir.path).win32, nullopt);  // dangling link
}

TEST(RegistrationScript, Composition) {
    const FakeCameraFilterRegistrar registrar;
    EXPECT_EQ(compose_registration_script({"/opt/v/x64/softcam.dll", nullopt}, registrar, false),
              "#!/bin/sh\n"
              "'regfilter' '64' '/opt/v/x64/softcam.dll' </dev/null >/dev/null 2>&1\n"
              "echo \"x64=$?\"\n");
    // Both builds, unregistering, with paths a shell would otherwise take apart.
    EXPECT_EQ(compose_registration_script({"/o'p/$(x) `y`/a.dll", "/o p/b;c.dll"}, registrar, true),
              "#!/bin/sh\n"
              "'regfilter' '64' '-u' '/o'\\''p/$(x) `y`/a.dll' </dev/null >/dev/null 2>&1\n"
              "echo \"x64=$?\"\n"
              "'regfilter' '32' '-u' '/o p/b;c.dll' </dev/null >/dev/null 2>&1\n"
              "echo \"win32=$?\"\n");
}

TEST(RegistrationScript, QuotingSurvivesTheShell) {
    // What sh makes of a quoted word is the word itself.
    for (const string word : {"plain", "it's", "''", "$(touch /tmp/x) `id` \"q\" \\ ; & |", ""}) {
        TempDir dir;
        const fs::path out = dir.path / "out";
        const string script = "printf '%s' " + shell_quote(word) + " > " + shell_quote(out.string());
        ASSERT_EQ(std::system(("/bin/sh -c " + shell_quote(script)).c_str()), 0);
        std::ifstream in(out);
        string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, word);
    }
}

TEST(RegistrationLog, Parsing) {
    struct Case {
        string log;
        optional<RegistrationCodes> codes;
    };
    const Case cases[] = {
        {"", nullopt},
        {"\n\n", nullopt},
        {"x64=0\r\n", RegistrationCodes{0, nullopt}},
        {"x64=0\nwin32=5\n", RegistrationCodes{0, 5}},
        {"  win32= -3 \n", RegistrationCodes{nullopt, -3}},
        {"x64=+7\n", RegistrationCodes{7, nullopt}},
        {"x64=abc\nwin32=0\n", RegistrationCodes{nullopt, 0}},  // not a number: absent
        {"x64=\n", nullopt},
        {"x64=1\nx64=0\n", RegistrationCodes{0, nullopt}},  // later lines win
        {"x64=1\nx64=zz\n", nullopt},                         // a bad later line clears
        {"x64=2147483647\nwin32=-2147483648\n", RegistrationCodes{2147483647, INT32_MIN}},
        {"x64=2147483648\n", nullopt},
        {"X64=0\nwin32:0\nnoise\n", nullopt},
        {"x64=0x1\n", nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_registration_log(c.log), c.codes) << c.log;
}

TEST(RegistrationCodes, OkAndFailureMessage) {
    const string bits32 =
        "The 32-bit part of the camera could not be added, so older 32-bit apps won't see it. "
        "Most apps (Zoom, Teams, Chrome, OBS) are 64-bit and will work.";
    const string bits64 = "The 64-bit part of the camera could not be added, so most apps won't see it.";
    const string refused = "Windows refused to add the camera.";
    struct Case {
        RegistrationCodes codes;
        bool ok;
        string message;
    };
    const Case cases[] = {
        {{nullopt, nullopt}, false, refused}, {{0, nullopt}, true, refused},
        {{nullopt, 0}, true, refused},        {{0, 0}, true, bits32},
        {{0, 5}, false, bits32},              {{5, 0}, false, bits64},
        {{5, 5}, false, refused},             {{5, nullopt}, false, refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera_registration_ok(c.codes), c.ok);
        EXPECT_EQ(camera_failure_message(c.codes), c.message);
    }
}

class CameraCommands : public ::testing::Test {
protected:
    TempDir temp;
    FakeElevatedRunner runner;
    FakeCameraFilterRegistrar registrar;
    std::vector<std::pair<LogLevel, string>> logs;
    Log log = [this](LogLevel l, const string& t) { logs.emplace_back(l, t); };
    RegistrationContext context{runner, registrar, temp.path, [] { return uint64_t{1700000000123}; },
                                veltrane::platform::system_files()};

    bool temp_is_empty() const { return fs::is_empty(temp.path); }
};

TEST_F(CameraCommands, RunUsesAPrivateFolderAndCleansUp) {
    struct stat folder_stat {};
    runner.on_run = [&](const FakeElevatedRunner::Call& call) {
        EXPECT_EQ(fs::path(call.script_path).filename(), "veltrane-vcam-1700000000123.sh");
        EXPECT_EQ(fs::path(call.output_path), fs::path(call.script_path).replace_extension(".log"));
        EXPECT_EQ(::stat(fs::path(call.script_path).parent_path().c_str(), &folder_stat), 0);
        EXPECT_NE(call.script_path.find("/veltrane-vcam-"), string::npos);
        return script_writes("x64=0\nwin32=0\n")(call);
    };
    const RegistrationRun run = run_registration_elevated({"/a.dll", "/b.dll"}, false, context);
    ASSERT_FALSE(run.error);
    EXPECT_EQ(run.codes, (RegistrationCodes{0, 0}));
    EXPECT_EQ(folder_stat.st_mode & 0777, 0700u);
    EXPECT_EQ(folder_stat.st_uid, ::getuid());
    EXPECT_TRUE(temp_is_empty());  // script, log and folder are gone
}

TEST_F(CameraCommands, LaunchFailureCleansUp) {
    runner.launch_error = "pkexec: No such file or directory";
    const RegistrationRun run = run_registration_elevated({"/a.dll", nullopt}, false, context);
    EXPECT_EQ(run.error, "could not launch the elevation prompt: pkexec: No such file or directory");
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(CameraCommands, StagingFailureIsReported) {
    context.temp_root = temp.path / "missing";
    const RegistrationRun run = run_registration_elevated({"/a.dll", nullopt}, false, context);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->rfind("could not stage the registration script: ", 0), 0u);
    EXPECT_TRUE(runner.calls.empty());
}

// A file system that will not take the files (a full disk): the outcome says so and nothing runs.
TEST_F(CameraCommands, FilesThatCannotBeWrittenAreReportedAndNothingRuns) {
    veltrane::platform::FakeFiles files;
    RegistrationContext full{runner, registrar, temp.path, context.clock_ms, files};
    files.write_error = "No space left on device";
    EXPECT_EQ(register_virtual_camera({"/a.dll", nullopt}, full, log),
              (VirtualCameraOutcome{false, false, "could not write the registration script: No space left on device"}));
    files.dir_error = "Read-only file system";
    EXPECT_EQ(unregister_virtual_camera({"/a.dll", nullopt}, full, log),
              (VirtualCameraOutcome{true, false, "could not stage the registration script: Read-only file system"}));
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(CameraCommands, BothBuildsAbsentNeverPrompts) {
    EXPECT_EQ(register_virtual_camera({}, context, log),
              (VirtualCameraOutcome{false, false, "The virtual-camera driver isn't bundled in this install."}));
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(unregister_virtual_camera({}, context, log),
              (VirtualCameraOutcome{true, false, "Windows refused to add the camera."}));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(CameraCommands, OutcomeTables) {
    const string bits32 =
        "The 32-bit part of the camera could not be added, so older 32-bit apps won't see it. "
        "Most apps (Zoom, Teams, Chrome, OBS) are 64-bit and will work.";
    struct Case {
        const char* what;
        FilterPaths filters;
        optional<string> log_text;  // nothing: the runner cannot be launched
        VirtualCameraOutcome registering, unregistering;
    };
    const Case cases[] = {
        {"only 64-bit, ok", {"/a.dll", nullopt}, "x64=0\n", {true, false, nullopt}, {false, false, nullopt}},
        {"both ok", {"/a.dll", "/b.dll"}, "x64=0\nwin32=0\n", {true, false, nullopt}, {false, false, nullopt}},
        {"32-bit failed", {"/a.dll", "/b.dll"}, "x64=0\nwin32=5\n", {true, false, bits32}, {true, false, bits32}},
        {"64-bit failed", {"/a.dll", "/b.dll"}, "x64=5\nwin32=0\n",
         {false, false, "The 64-bit part of the camera could not be added, so most apps won't see it."},
         {true, false, "The 64-bit part of the camera could not be added, so most apps won't see it."}},
        {"declined (empty log)", {"/a.dll", "/b.dll"}, "",
         {false, true, "Registration needs administrator approval to add the camera to Windows."},
         {true, true, "Removing the camera needs administrator approval."}},
        {"launch failure", {"/a.dll", nullopt}, nullopt,
         {false, false, "could not launch the elevation prompt: gone"},
         {true, false, "could not launch the elevation prompt: gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runner.launch_error = c.log_text ? nullopt : optional<string>("gone");
        runner.on_run = script_writes(c.log_text.value_or(""));
        EXPECT_EQ(register_virtual_camera(c.filters, context, log), c.registering);
        EXPECT_EQ(unregister_virtual_camera(c.filters, context, log), c.unregistering);
        EXPECT_TRUE(temp_is_empty());
    }
    // The unregister script asks for removal.
    EXPECT_NE(runner.calls.back().script_text.find("'-u'"), string::npos);
}

TEST_F(CameraCommands, LogRecords) {
    runner.on_run = script_writes("x64=0\nwin32=5\n");
    register_virtual_camera({"/a.dll", "/b.dll"}, context, log);
    runner.launch_error = "gone";
    register_virtual_camera({nullopt, "/b.dll"}, context, log);
    unregister_virtual_camera({nullopt, "/b.dll"}, context, log);
    const std::vector<std::pair<LogLevel, string>> expected = {
        {LogLevel::Info, "Registering virtual camera driver (x64=Some(\"/a.dll\"), win32=Some(\"/b.dll\"))"},
        {LogLevel::Warn, "Virtual camera registration incomplete: x64=Some(0) win32=Some(5)"},
        {LogLevel::Info, "Registering virtual camera driver (x64=None, win32=Some(\"/b.dll\"))"},
        {LogLevel::Warn, "Virtual camera registration failed: could not launch the elevation prompt: gone"},
        {LogLevel::Info, "Unregistering virtual camera driver"},
    };
    EXPECT_EQ(logs, expected);
}

TEST(CameraOutcomeJson, FieldOrder) {
    EXPECT_EQ(to_json(VirtualCameraOutcome{true, false, nullopt}).dump(),
              R"({"registered":true,"declined":false,"message":null})");
}

// The real script, the real registrar and the real runner, with a stand-in "pkexec" on PATH
// that runs its arguments unelevated (there is no filter to register on this system).
TEST(SystemRegistration, ScriptRunsAndRecordsEachBuild) {
    TempDir dir;
    const fs::path bin = dir.path / "bin";
    fs::create_directories(bin);
    write_file(bin / "pkexec", "#!/bin/sh\nexec \"$@\"\n");
    fs::permissions(bin / "pkexec", fs::perms::owner_all);
    const string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);

    const auto runner = veltrane::platform::make_system_elevated_runner();
    const auto registrar = veltrane::platform::make_system_camera_filter_registrar();
    const fs::path temp = dir.path / "tmp";
    fs::create_directories(temp);
    RegistrationContext context{*runner, *registrar, temp, system_clock_ms, veltrane::platform::system_files()};
    // Paths a shell would split or expand if they were not quoted.
    const FilterPaths filters{(dir.path / "it's $(x)" / "softcam.dll").string(),
                              (dir.path / "a b;c" / "softcam.dll").string()};
    const RegistrationRun run = run_registration_elevated(filters, false, context);
    EXPECT_FALSE(run.error);
    EXPECT_EQ(run.codes, (RegistrationCodes{1, 1}));
    EXPECT_TRUE(fs::is_empty(temp));

    fs::remove(bin / "pkexec");  // no elevation tool at all
    const RegistrationRun missing = run_registration_elevated(filters, false, context);
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->rfind("could not launch the elevation prompt: pkexec: ", 0), 0u) << *missing.error;
    EXPECT_TRUE(fs::is_empty(temp));
}

// The program ends while an elevated registration waits for its prompt: stopping the runner ends
// the prompt and everything the script started (its whole process group), and the run returns.
TEST(ElevatedRunner, StopEndsTheRunWithEverythingItStarted) {
    TempDir dir;
    // A prompt that never answers and has started a program of its own.
    const fs::path tool = dir.path / "pkexec", child_pid = dir.path / "child.pid";
    write_file(tool, "#!/bin/sh\nsleep 60 &\necho $! > '" + child_pid.string() + "'\nwait\n");
    fs::permissions(tool, fs::perms::owner_all);
    const string saved_path = std::getenv("PATH");
    setenv("PATH", (dir.path.string() + ":" + saved_path).c_str(), 1);
    const auto runner = veltrane::platform::make_system_elevated_runner();
    veltrane::platform::ElevatedRun run;
    std::thread registration([&] { run = runner->run_script("/dev/null", "/dev/null"); });
    for (int i = 0; i < 300 && !fs::exists(child_pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", saved_path.c_str(), 1);
    ASSERT_TRUE(fs::exists(child_pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(child_pid);
    string pid;
    in >> pid;
    runner->stop();
    registration.join();
    EXPECT_FALSE(run.launch_error);
    EXPECT_NE(run.exit_code, 0);
    // Alive: listed and not a zombie waiting for whoever adopted it.
    const auto alive = [&pid] {
        std::ifstream stat("/proc/" + pid + "/stat");
        string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        return close != string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
    };
    for (int i = 0; i < 100 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive()) << "what the script started still runs";
    // A run asked for after the stop does not start at all.
    EXPECT_TRUE(runner->run_script("/dev/null", "/dev/null").launch_error);
}

// The program ends after the system has authorised a registration: the script now runs as another
// user, out of the program's reach (signalling its group is refused). The stop does not wait for
// it, the run gives it a short grace and returns, and the private folder goes while the script
// still runs: it holds its log open and finishes on its own.
TEST(ElevatedRunner, ARunOutOfReachIsLeftAfterAShortGraceAndItsFolderRemoved) {
    TempDir dir;
    const fs::path bin = dir.path / "bin", pid_file = dir.path / "registrar.pid", temp = dir.path / "tmp";
    fs::create_directories(bin);
    fs::create_directories(temp);
    write_file(bin / "pkexec", "#!/bin/sh\nexec \"$@\"\n");
    write_file(bin / "regfilter", "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 30\n");
    fs::permissions(bin / "pkexec", fs::perms::owner_all);
    fs::permissions(bin / "regfilter", fs::perms::owner_all);
    const string saved_path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);

    const auto runner = veltrane::platform::make_system_elevated_runner([](int, int) { return EPERM; });
    const FakeCameraFilterRegistrar registrar;
    const RegistrationContext context{*runner, registrar, temp, system_clock_ms, veltrane::platform::system_files()};
    RegistrationRun run;
    std::thread registration([&] { run = run_registration_elevated({"/opt/x64/softcam.dll", nullopt}, false, context); });
    const auto written = [&pid_file] {
        std::error_code ec;
        const auto size = fs::file_size(pid_file, ec);
        return !ec && size > 0;
    };
    for (int i = 0; i < 300 && !written(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", saved_path.c_str(), 1);
    string pid;
    std::ifstream(pid_file) >> pid;
    ASSERT_FALSE(pid.empty());

    const auto asked = std::chrono::steady_clock::now();
    runner->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(200));
    registration.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    ASSERT_TRUE(run.error);
    EXPECT_FALSE(run.codes);
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(fs::exists("/proc/" + pid)) << "the registration was left to itself";
    ::kill(std::stoi(pid), SIGKILL);
}

// The system has authorised a registration, but its shell has not started yet (a stalled machine)
// when the program ends and leaves the run. Another local user may then take the freed folder name
// and put a script and a log link of their own at the paths the run was given: the shell, once it
// starts, still runs the script it was given and writes only to the log it was given.
TEST(ElevatedRunner, AShellThatStartsLateRunsOnlyTheScriptItWasGiven) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    const fs::path bin = dir.path / "bin", temp = dir.path / "tmp", go = dir.path / "go";
    const fs::path started = dir.path / "started", registered = dir.path / "registered";
    const fs::path planted = dir.path / "planted", victim = dir.path / "victim";
    fs::create_directories(bin);
    fs::create_directories(temp);
    // The elevation step: authorised at once, its shell started only when the test says so.
    write_file(bin / "pkexec", "#!/bin/sh\necho $$ > '" + started.string() + "'\nwhile [ ! -e '" + go.string() +
                                   "' ]; do sleep 0.02; done\nexec \"$@\"\n");
    write_file(bin / "regfilter", "#!/bin/sh\necho \"$@\" > '" + registered.string() + "'\n");
    fs::permissions(bin / "pkexec", fs::perms::owner_all);
    fs::permissions(bin / "regfilter", fs::perms::owner_all);
    write_file(victim, "nobody else's data\n");
    const string saved_path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);

    const auto runner = veltrane::platform::make_system_elevated_runner([](int, int) { return EPERM; });
    const FakeCameraFilterRegistrar registrar;
    const RegistrationContext context{*runner, registrar, temp, [] { return uint64_t{1700000000123}; },
                                      veltrane::platform::system_files()};
    RegistrationRun run;
    std::thread registration([&] { run = run_registration_elevated({"/opt/x64/softcam.dll", nullopt}, false, context); });
    for (int i = 0; i < 500 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(started));
    fs::path folder;
    for (const auto& entry : fs::directory_iterator(temp)) folder = entry.path();
    ASSERT_FALSE(folder.empty());
    runner->stop();
    registration.join();
    ASSERT_TRUE(run.error);
    EXPECT_FALSE(fs::exists(folder));

    // Another user takes the name the run was given.
    fs::create_directories(folder);
    const fs::path script = folder / "veltrane-vcam-1700000000123.sh", log = folder / "veltrane-vcam-1700000000123.log";
    write_file(script, "#!/bin/sh\ntouch '" + planted.string() + "'\n");
    fs::create_symlink(victim, log);
    for (const fs::path& p : {folder, script, log}) ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);

    write_file(go, "");
    string pid;
    std::ifstream(started) >> pid;
    int status = 0;
    for (int i = 0; i < 500 && ::waitpid(std::stoi(pid), &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_FALSE(fs::exists(planted)) << "the elevated shell ran another user's script";
    std::ifstream in(victim);
    EXPECT_EQ(string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "nobody else's data\n");
    EXPECT_TRUE(fs::exists(registered)) << "the registration it was given did not run";
    fs::remove_all(folder);
}

// The script and the log are opened by the program itself, never through a link: a script or a log
// that is a link is refused before anything is elevated, and what it points at is left alone.
TEST(ElevatedRunner, AScriptOrLogThatIsALinkIsRefused) {
    TempDir dir;
    const fs::path bin = dir.path / "bin", ran = dir.path / "ran";
    write_file(bin / "pkexec", "#!/bin/sh\ntouch '" + ran.string() + "'\nexec \"$@\"\n");
    fs::permissions(bin / "pkexec", fs::perms::owner_all);
    const fs::path script = dir.path / "script.sh", log = dir.path / "script.log";
    const fs::path other_script = dir.path / "other.sh", other_log = dir.path / "other.log";
    write_file(script, "echo registered\n");
    write_file(log, "");
    write_file(other_script, "echo someone else's\n");
    write_file(other_log, "someone else's log\n");
    const fs::path script_link = dir.path / "script-link.sh", log_link = dir.path / "log-link.log";
    fs::create_symlink(other_script, script_link);
    fs::create_symlink(other_log, log_link);
    const string saved_path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    const struct {
        const char* name;
        fs::path script, log;
    } cases[] = {{"the script is a link", script_link, log}, {"the log is a link", script, log_link}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = veltrane::platform::make_system_elevated_runner()->run_script(c.script, c.log);
        ASSERT_TRUE(run.launch_error);
        EXPECT_NE(run.launch_error->find(c.name == cases[0].name ? c.script.string() : c.log.string()), string::npos)
            << *run.launch_error;
        EXPECT_FALSE(fs::exists(ran)) << "the elevation tool was started";
        fs::remove(ran);
    }
    // The files themselves run as usual.
    const auto run = veltrane::platform::make_system_elevated_runner()->run_script(script, log);
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_FALSE(run.launch_error);
    EXPECT_EQ(run.exit_code, 0);
    std::ifstream in(log);
    EXPECT_EQ(string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "registered\n");
    std::ifstream other(other_log);
    EXPECT_EQ(string((std::istreambuf_iterator<char>(other)), std::istreambuf_iterator<char>()), "someone else's log\n");
}
