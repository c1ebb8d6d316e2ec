// Updates: version order, manifest reading, signature checks against real minisign output, and the
// whole check / download / verify / install road against a local HTTP server.
#include "updater/bundle_install.h"
#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/update_service.h"
#include "updater/version.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace veltrane::updater;
namespace fs = std::filesystem;

namespace {

// A missing or unreadable file gives an empty string, which SlowTar::running relies on before the
// fake tar has written its pid.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Parent folders are made first so nested paths can be written in one call; binary mode keeps the
// bytes exact.
void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Waits up to 30 seconds and gives the exit code only for a normal exit. A crash gives -1, so
// callers compare with 0.
int run(const QString& program, const QStringList& args, const QString& dir = {}) {
    QProcess p;
    if (!dir.isEmpty()) p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A minisign key pair made by the real tool, with a helper that signs files.
struct KeyPair {
    QTemporaryDir dir;
    // -W makes a key pair without a password, so no prompt blocks the test. EXPECT is used because
    // a constructor cannot use ASSERT.
    explicit KeyPair() {
        EXPECT_EQ(run("minisign", {"-G", "-W", "-p", dir.filePath("pub.key"), "-s", dir.filePath("sec.key")}), 0)
            << "minisign must be installed";
    }
    // The key is available both as the key file's text and as the base64 of that whole text;
    // parse_public_key must read both to the same key.
    std::string public_key_file() const { return read_file(dir.filePath("pub.key").toStdString()); }
    std::string public_key_base64() const {
        return QByteArray::fromStdString(public_key_file()).toBase64().toStdString();
    }
    // Returns the .minisig text for `file`; legacy signs the file itself instead of its hash.
    std::string sign(const QString& file, bool legacy = false, const QString& comment = "release 9.9.9") {
        // minisign writes its output next to the signed file as file.minisig, which is read back.
        // The -t text becomes the trusted comment, which the signature covers.
        QStringList args{"-S", "-s", dir.filePath("sec.key"), "-m", file, "-t", comment};
        if (legacy) args << "-l";
        EXPECT_EQ(run("minisign", args), 0);
        return read_file((file + ".minisig").toStdString());
    }
};

std::string base64(const std::string& s) { return QByteArray::fromStdString(s).toBase64().toStdString(); }

}  // namespace

TEST(UpdaterVersion, OrdersBySemanticPrecedence) {
    struct Row { const char* a; const char* b; int expected; };
    const Row rows[] = {
        {"2.3.0", "2.3.0", 0},       {"2.3.1", "2.3.0", 1},          {"2.10.0", "2.9.9", 1},
        {"v2.4.0", "2.3.9", 1},      {"3.0.0", "2.99.99", 1},        {"2.4.0-beta.1", "2.4.0", -1},
        {"2.4.0-beta.2", "2.4.0-beta.10", -1}, {"2.4.0-alpha", "2.4.0-1", 1}, {"2.4.0+build7", "2.4.0", 0},
        {"2.4.0-rc.1", "2.4.0-rc.1.1", -1},
    };
    // Each row is checked in both directions, so the order must also be antisymmetric. 2.10.0 is
    // above 2.9.9 by number, and a leading v is accepted. A pre-release is below its release, and
    // beta.10 is above beta.2 by number. alpha is above 1 because text identifiers outrank numeric
    // ones. Build metadata after + is ignored. rc.1.1 is above rc.1 as the longer list.
    for (const auto& r : rows) {
        auto a = parse_version(r.a), b = parse_version(r.b);
        ASSERT_TRUE(a && b) << r.a << " / " << r.b;
        EXPECT_EQ(compare_versions(*a, *b), r.expected) << r.a << " vs " << r.b;
        EXPECT_EQ(compare_versions(*b, *a), -r.expected) << r.b << " vs " << r.a;
    }
    // Rejected: a missing or extra part, a leading zero, a non-digit, an empty pre-release or an
    // empty identifier inside it, and a minus sign in a part.
    for (const char* bad : {"", "2.3", "2.3.0.1", "02.3.0", "2.x.0", "2.3.0-", "2.3.0-a..b", "2.3.-1"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(UpdaterManifest, PicksThisPlatformAndExplainsWhatIsMissing) {
    // Two platforms with different values are listed; only the linux-x86_64 entry may end up in
    // the release.
    auto ok = parse_manifest(R"({"version":"2.4.0","notes":"Fixes","pub_date":"2026-12-01T00:00:00Z",
        "platforms":{"windows-x86_64":{"url":"w","signature":"s"},"linux-x86_64":{"url":"https://u/a.tar.gz","signature":"SIG"}}})");
    ASSERT_TRUE(ok.release) << ok.error;
    EXPECT_EQ(ok.release->version, "2.4.0");
    EXPECT_EQ(ok.release->notes, "Fixes");
    EXPECT_EQ(ok.release->url, "https://u/a.tar.gz");
    EXPECT_EQ(ok.release->signature, "SIG");
    EXPECT_EQ(ok.release->date.value_or(""), "2026-12-01T00:00:00Z");

    struct Row { const char* json; const char* error; };
    const Row rows[] = {
        {"not json", "not valid JSON"},
        {"[1]", "not a JSON object"},
        {R"({"platforms":{}})", "no version"},
        {R"({"version":"2.4.0"})", "lists no platforms"},
        {R"({"version":"2.4.0","platforms":{"windows-x86_64":{}}})", "no build for linux-x86_64"},
        {R"({"version":"2.4.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "no download address"},
        {R"({"version":"2.4.0","platforms":{"linux-x86_64":{"url":"u","signature":""}}})", "no signature"},
    };
    // Each error is matched as a phrase inside the message. The faults run from outermost to
    // innermost: bad JSON, wrong top-level kind, no version, no platforms, no entry for this
    // platform, no url, an empty signature.
    for (const auto& r : rows) {
        auto res = parse_manifest(r.json);
        EXPECT_FALSE(res.release) << r.json;
        EXPECT_NE(res.error.find(r.error), std::string::npos) << r.json << " -> " << res.error;
    }
}

TEST(UpdaterSignature, AcceptsGoodSignaturesAndRefusesEveryTampering) {
    // The second key pair supplies a key the signature was not made with.
    KeyPair keys, other;
    QTemporaryDir work;
    const QString file = work.filePath("artifact.bin");
    // The tampered copy below differs from this content only by the case of one letter near the
    // end, so the check must cover the whole file.
    write_file(file.toStdString(), std::string(100000, 'x') + "payload");

    // Every accepted form of the public key reads to the same key.
    auto from_base64 = parse_public_key(keys.public_key_base64());
    auto from_text = parse_public_key(keys.public_key_file());
    ASSERT_TRUE(from_base64 && from_text);
    EXPECT_EQ(from_base64->key, from_text->key);
    EXPECT_EQ(keys.public_key_base64().size(), 152u);

    // Both minisign signing modes are verified: by default a hash of the file is signed, and with
    // -l the file itself.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        std::string sig_text = keys.sign(file, legacy);
        // Here parse_signature is given the base64 of the whole .minisig text.
        auto sig = parse_signature(base64(sig_text));
        ASSERT_TRUE(sig);
        EXPECT_EQ(sig->prehashed, !legacy);
        // An empty string means accepted; any other text is the reason for refusal.
        EXPECT_EQ(verify_file(file.toStdString(), *from_base64, *sig), "");

        // Another key, a changed file and a changed trusted comment are all refused.
        auto wrong = parse_public_key(other.public_key_base64());
        EXPECT_NE(verify_file(file.toStdString(), *wrong, *sig), "");
        std::string tampered_path = work.filePath("tampered.bin").toStdString();
        write_file(tampered_path, std::string(100000, 'x') + "paylOad");
        EXPECT_NE(verify_file(tampered_path, *from_base64, *sig), "");
        // Only the trusted comment is changed, so its refusal shows the comment is covered by the
        // check as well.
        Signature changed_comment = *sig;
        changed_comment.trusted_comment = "release 9.9.10";
        EXPECT_NE(verify_file(file.toStdString(), *from_base64, changed_comment), "");
    }
    // A key with the same id but other key bytes fails the signature itself, not only the id.
    auto forged = *from_base64;
    forged.key[0] ^= 1;
    // This time the raw .minisig text, not its base64, is parsed, so both forms are accepted.
    auto sig = parse_signature(keys.sign(file));
    EXPECT_EQ(verify_file(file.toStdString(), forged, *sig), "the update's signature does not match it");

    // Empty text, plain text and a short base64 text all fail to parse.
    for (const char* bad : {"", "hello", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"})
        EXPECT_FALSE(parse_signature(bad)) << bad;
    EXPECT_FALSE(parse_public_key("RWQ"));
}

TEST(UpdaterInstall, ReplacesFilesAndLeavesTheFolderAloneOnABrokenArchive) {
    QTemporaryDir work;
    fs::path src = work.filePath("src").toStdString(), bundle = work.filePath("bundle").toStdString();
    write_file(src / "veltrane", "new program");
    write_file(src / "veltrane-data" / "seed.txt", "new seed");
    write_file(bundle / "veltrane", "old program");
    write_file(bundle / "keep.txt", "kept");
    const QString archive = work.filePath("update.tar.gz");
    // With -C and "." the archive's entries are relative paths, which install_bundle lays over the
    // program folder.
    ASSERT_EQ(run("tar", {"-czf", archive, "-C", QString::fromStdString(src.string()), "."}), 0);

    // kept.txt is not in the archive and must survive: the install replaces and adds files but
    // removes none.
    EXPECT_EQ(install_bundle(archive.toStdString(), bundle.string()), "");
    EXPECT_EQ(read_file(bundle / "veltrane"), "new program");
    EXPECT_EQ(read_file(bundle / "veltrane-data" / "seed.txt"), "new seed");
    EXPECT_EQ(read_file(bundle / "keep.txt"), "kept");
    // Any folder left with the staging prefix counts as a failure.
    for (const auto& e : fs::directory_iterator(bundle))
        EXPECT_EQ(e.path().filename().string().rfind(".veltrane-update-", 0), std::string::npos) << "staging left";

    write_file(work.filePath("broken.tar.gz").toStdString(), "not an archive");
    // The broken archive is refused, and the program from the previous install is still in place.
    EXPECT_NE(install_bundle(work.filePath("broken.tar.gz").toStdString(), bundle.string()), "");
    EXPECT_EQ(read_file(bundle / "veltrane"), "new program");
}

// A failure while moving files into place (here a folder the update would replace with a file)
// puts back everything moved so far: never half old, half new.
TEST(UpdaterInstall, AFailurePartWayLeavesThePreviousProgramAsItWas) {
    QTemporaryDir work;
    fs::path src = work.filePath("src").toStdString(), bundle = work.filePath("bundle").toStdString();
    // Many files are moved before or after the conflicting one, so put-backs are exercised
    // whatever order the moves take.
    for (int i = 0; i < 20; ++i) {
        write_file(src / ("file" + std::to_string(i)), "new");
        write_file(bundle / ("file" + std::to_string(i)), "old");
    }
    write_file(src / "added" / "new.txt", "new");
    // src has a file named conflict where the bundle has a folder, so the install must refuse
    // part-way.
    write_file(src / "conflict", "a file now");
    write_file(bundle / "conflict" / "inside.txt", "a folder before");
    const QString archive = work.filePath("update.tar.gz");
    ASSERT_EQ(run("tar", {"-czf", archive, "-C", QString::fromStdString(src.string()), "."}), 0);

    EXPECT_NE(install_bundle(archive.toStdString(), bundle.string()).find("would replace the folder"), std::string::npos);
    // Every replaced file is back to its old content, the added folder is gone, and the folder
    // that caused the failure is untouched.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(read_file(bundle / ("file" + std::to_string(i))), "old") << i;
    EXPECT_FALSE(fs::exists(bundle / "added"));
    EXPECT_EQ(read_file(bundle / "conflict" / "inside.txt"), "a folder before");
    for (const auto& e : fs::directory_iterator(bundle))
        EXPECT_EQ(e.path().filename().string().rfind(".veltrane-update-", 0), std::string::npos) << "staging left";
}

namespace {

// Every file of a folder with its content, keyed by its path inside the folder.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Folders map to <folder> so a comparison sees structure as well as content. Paths are
    // relative so that two folders can be compared.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files[fs::relative(e.path(), dir).string()] = e.is_directory() ? "<folder>" : read_file(e.path());
    return files;
}

// The step hooks below capture nothing, so they share the kill step and the counted steps with the
// test through these globals.
int g_kill_at = 0;
int g_steps = 0;

// An install fixture: an old program folder and an update that changes, adds and nests.
struct Fixture {
    QTemporaryDir work;
    fs::path bundle, src;
    QString archive;
    // The update changes two files and the seed, and adds a nested folder and a README. kept.txt
    // exists only in the bundle.
    Fixture() {
        bundle = work.filePath("bundle").toStdString();
        src = work.filePath("src").toStdString();
        write_file(bundle / "veltrane", "old program");
        write_file(bundle / "veltrane-backend", "old launcher");
        write_file(bundle / "veltrane-data" / "seed.txt", "old seed");
        write_file(bundle / "kept.txt", "kept");
        write_file(src / "veltrane", "new program");
        write_file(src / "veltrane-backend", "new launcher");
        write_file(src / "veltrane-data" / "seed.txt", "new seed");
        write_file(src / "veltrane-data" / "added" / "more.txt", "added");
        write_file(src / "README", "new readme");
        archive = work.filePath("update.tar.gz");
        EXPECT_EQ(run("tar", {"-czf", archive, "-C", QString::fromStdString(src.string()), "."}), 0);
    }
    std::map<std::string, std::string> old_program() const {
        return {{"veltrane", "old program"}, {"veltrane-backend", "old launcher"}, {"veltrane-data", "<folder>"},
                {"veltrane-data/seed.txt", "old seed"}, {"kept.txt", "kept"}};
    }
    // kept.txt is part of the new program too, since the install keeps files the update does not
    // name.
    std::map<std::string, std::string> new_program() const {
        return {{"veltrane", "new program"},     {"veltrane-backend", "new launcher"}, {"veltrane-data", "<folder>"},
                {"veltrane-data/seed.txt", "new seed"}, {"veltrane-data/added", "<folder>"},
                {"veltrane-data/added/more.txt", "added"}, {"README", "new readme"},   {"kept.txt", "kept"}};
    }
};

}  // namespace

// The program ended (killed) at any step of an install: after the next start's recovery the
// program folder is the old program or the new one, whole, with no journal or staging folder left.
TEST(UpdaterInstall, EndedAtAnyStepTheNextStartLeavesOldOrNewWhole) {
    // The fast style forks without running the binary again, so the child works directly on the
    // Fixture made in the parent.
    GTEST_FLAG_SET(death_test_style, "fast");
    int steps = 0;
    {
        // A full install with a counting hook gives the number of the last placement step. That
        // number is the range the loop below kills at.
        Fixture count;
        g_steps = 0;
        placement_step_hook = [](int step) { g_steps = step; };
        ASSERT_EQ(install_bundle(count.archive.toStdString(), count.bundle.string()), "");
        placement_step_hook = nullptr;
        steps = g_steps;
        EXPECT_EQ(snapshot(count.bundle), count.new_program());
    }
    // Fewer steps would leave too little of the install covered by the kills.
    ASSERT_GT(steps, 10);
    int old_whole = 0, new_whole = 0, put_backs = 0;
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE("killed at step " + std::to_string(at));
        Fixture f;
        g_kill_at = at;
        EXPECT_EXIT(
            {
                placement_step_hook = [](int step) {
                    // SIGKILL cannot be caught, so none of the install's own cleanup runs and only
                    // what is on disk can guide recovery. If the hook never fires, the child exits
                    // normally and EXPECT_EXIT reports a failure.
                    if (step == g_kill_at) std::raise(SIGKILL);
                };
                install_bundle(f.archive.toStdString(), f.bundle.string());
                std::_Exit(0);
            },
            testing::KilledBySignal(SIGKILL), "");
        std::vector<std::string> said;
        // Recovery runs in the parent on the folder the killed child left. Its lines are collected
        // because it must report something after every kill.
        const bool put_back =
            recover_interrupted_install(f.bundle.string(), [&](const std::string& line) { said.push_back(line); });
        const auto now = snapshot(f.bundle);
        if (now == f.old_program()) ++old_whole;
        else if (now == f.new_program()) ++new_whole;
        else ADD_FAILURE() << "half old, half new";
        EXPECT_FALSE(said.empty());
        // The caller then runs the program now in place, which may not be the one that recovered.
        if (put_back) ++put_backs;
        // A put-back must end in the old program; only a kill after the last recorded move leaves
        // the new one.
        if (put_back) EXPECT_EQ(now, f.old_program());
    }
    EXPECT_GT(old_whole, 0);
    EXPECT_EQ(new_whole, 1);  // killed once the last move was recorded
    EXPECT_GT(put_backs, 0);
}

// A journal whose records are not of the kinds an install writes (a value of the wrong type, a
// record that lacks half of itself) is set aside untouched and the program starts as it is.
TEST(UpdaterInstall, AJournalThatCannotBeReadIsSetAsideAndTheProgramStarts) {
    // Each bad record follows a valid first line that names a staging folder. The last case has a
    // non-JSON line before a well-formed record.
    for (const std::string record : {R"({"done":1})", R"({"done":null})", R"({"staging":"x","to":7})",
                                     R"({"staging":"x","place":"veltrane"})", R"({"aside":"veltrane","to":["x"]})",
                                     R"([1,2])", "not json\n{\"done\":true}"}) {
        SCOPED_TRACE(record);
        Fixture f;
        write_file(f.bundle / ".veltrane-install-journal", R"({"staging":".veltrane-update-Ab12Cd"})" "\n" + record + "\n");
        std::vector<std::string> said;
        // Preset to true so the check shows that recovery returned false, rather than leaving the
        // value as it was.
        bool put_back = true;
        EXPECT_NO_THROW(put_back = recover_interrupted_install(f.bundle.string(),
                                                               [&](const std::string& line) { said.push_back(line); }));
        EXPECT_FALSE(put_back);
        // The journal is renamed with this suffix, not deleted. It is removed here so the snapshot
        // can equal the old program.
        const fs::path aside = f.bundle / ".veltrane-install-journal.unreadable";
        EXPECT_TRUE(fs::exists(aside));
        fs::remove(aside);
        EXPECT_EQ(snapshot(f.bundle), f.old_program());
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said[0].find("cannot be read"), std::string::npos) << said[0];
    }
}

// A staging folder left by an install that never got to its moves is removed at the next start.
TEST(UpdaterInstall, TheNextStartRemovesLeftoverStagingFolders) {
    Fixture f;
    // A half-unpacked staging folder with no journal beside it.
    write_file(f.bundle / ".veltrane-update-Ab12Cd" / "new" / "veltrane", "half unpacked");
    recover_interrupted_install(f.bundle.string(), [](const std::string&) {});
    EXPECT_EQ(snapshot(f.bundle), f.old_program());
}

namespace {

// A tar that takes its time (and writes its process id), put first on the search path.
struct SlowTar {
    // The script writes its own pid and then execs sleep. The recorded pid is therefore the
    // sleeping process's, the one a stop must end.
    QTemporaryDir dir;
    std::string saved_path;
    fs::path pid_file;
    SlowTar() {
        pid_file = dir.filePath("tar.pid").toStdString();
        write_file(dir.filePath("tar").toStdString(), "#!/bin/sh\necho $$ > " + pid_file.string() + "\nexec sleep 30\n");
        // owner_all includes execute, so the script can be run as tar.
        fs::permissions(dir.filePath("tar").toStdString(), fs::perms::owner_all);
        saved_path = std::getenv("PATH");
        // Put first on PATH so the install's tar call finds this script; the destructor restores
        // the old value.
        setenv("PATH", (dir.path().toStdString() + ":" + saved_path).c_str(), 1);
    }
    ~SlowTar() { setenv("PATH", saved_path.c_str(), 1); }
    // An empty pid file means the script has not started yet. The pid is cut at its line break
    // before /proc is checked.
    bool running() const {
        const std::string pid = read_file(pid_file);
        return !pid.empty() && fs::exists("/proc/" + pid.substr(0, pid.find('\n')));
    }
};

}  // namespace

// Stopping an install (the program is ending) ends its unpacking child at once and leaves the
// program folder as it was, with nothing staged in it.
TEST(UpdaterInstall, StopEndsTheUnpackingAndLeavesTheProgramAsItWas) {
    Fixture f;
    SlowTar tar;
    InstallControl control;
    std::string answer = "not answered";
    // The install runs on its own thread with a control object, so this thread can call stop()
    // while the unpacking blocks.
    std::thread install([&] { answer = install_bundle(f.archive.toStdString(), f.bundle.string(), &control); });
    // Waits up to about two seconds for the fake tar to start.
    for (int i = 0; i < 200 && !tar.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(tar.running());
    const auto asked = std::chrono::steady_clock::now();
    control.stop();
    install.join();
    // The fake tar would sleep for 30 seconds, so finishing within 3 shows the child was ended,
    // not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    EXPECT_EQ(answer, kStoppedError);
    EXPECT_FALSE(tar.running());
    EXPECT_EQ(snapshot(f.bundle), f.old_program());
}

// A stop that comes during the moves puts back what was moved.
TEST(UpdaterInstall, StopDuringTheMovesPutsTheOldProgramBack) {
    Fixture f;
    // Static so the hook, which captures nothing, can reach the control.
    static InstallControl* control = nullptr;
    InstallControl c;
    control = &c;
    placement_step_hook = [](int step) {
        // The stop is asked for at placement step 6, during the moves, and the install must undo
        // what it moved.
        if (step == 6) control->stop();
    };
    EXPECT_EQ(install_bundle(f.archive.toStdString(), f.bundle.string(), &c), kStoppedError);
    // Cleared so no later install calls a hook that holds a pointer to this test's control.
    placement_step_hook = nullptr;
    EXPECT_EQ(snapshot(f.bundle), f.old_program());
}

namespace {

// A minimal HTTP/1.0 server: one canned body per path, optionally without a Content-Length.
class TinyHttpServer : public QObject {
public:
    // With with_length off no Content-Length is sent, so the client learns where the body ends
    // only from the closed connection.
    struct Body { QByteArray data; bool with_length = true; };
    std::map<QByteArray, Body> routes;
    QTcpServer server;

    TinyHttpServer() {
        // Port 0 lets the system pick a free port; url() reads it back.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // peek, not read, so a request that arrives in pieces builds up until the
                    // blank line that ends its headers. The path is the second word of the request
                    // line.
                    QByteArray req = s->peek(s->bytesAvailable());
                    if (!req.contains("\r\n\r\n")) return;
                    QByteArray path = req.split(' ').value(1);
                    auto it = routes.find(path);
                    QByteArray head;
                    QByteArray body;
                    if (it == routes.end()) {
                        head = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n";
                    } else {
                        body = it->second.data;
                        head = "HTTP/1.0 200 OK\r\n";
                        if (it->second.with_length) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
                    }
                    // Every answer closes the connection, and the socket is deleted once it
                    // disconnects.
                    s->write(head + "Connection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(QString::fromLatin1(path));
    }
};

// Runs an event loop that checks done every 5 ms and quits after 20 seconds at the latest. Callers
// check done again, because a timeout also returns.
template <typename F>
void wait_until(F done) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] { if (done()) loop.quit(); });
    tick.start(5);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

// A whole update road: an installed program whose file holds 2.3.0, and a signed archive of one
// whose file holds 2.4.0, served over HTTP with a manifest naming it.
struct Road {
    QTemporaryDir work;
    KeyPair keys;
    TinyHttpServer http;
    fs::path bundle;
    QByteArray artifact;

    Road() {
        bundle = work.filePath("bundle").toStdString();
        fs::path src = work.filePath("src").toStdString();
        write_file(bundle / "veltrane", "2.3.0");
        write_file(src / "veltrane", "2.4.0");
        QString archive = work.filePath("veltrane-2.4.0.tar.gz");
        run("tar", {"-czf", archive, "-C", QString::fromStdString(src.string()), "."});
        artifact = QByteArray::fromStdString(read_file(archive.toStdString()));
        http.routes["/veltrane.tar.gz"] = {artifact};
        // The signature is made over the archive file and the same bytes are served, so an
        // unchanged download verifies.
        set_manifest("2.4.0", base64(keys.sign(archive)));
    }
    void set_manifest(const char* version, const std::string& signature) {
        http.routes["/latest.json"] = {QStringLiteral(
            R"({"version":"%1","notes":"New look","pub_date":"2026-12-01","platforms":{"linux-x86_64":{"url":"%2","signature":"%3"}}})")
                                           .arg(version, http.url("/veltrane.tar.gz"), QString::fromStdString(signature))
                                           .toUtf8()};
    }
    // The current version is 2.3.0, matching the installed file's content, and the install target
    // is the bundle folder.
    UpdaterConfig config(const std::string& key) const {
        return {http.url("/latest.json"), QString::fromStdString(key), "2.3.0",
                QString::fromStdString(bundle.string())};
    }
    // Starts a check, runs the event loop until its callback fires, and returns the offer and the
    // error it gave.
    std::pair<std::optional<UpdateOffer>, QString> check(UpdateService& service) {
        bool finished = false;
        std::optional<UpdateOffer> offer;
        QString error;
        service.check([&](std::optional<UpdateOffer> o, QString e) { offer = o; error = e; finished = true; });
        wait_until([&] { return finished; });
        EXPECT_TRUE(finished);
        return {offer, error};
    }
    // Progress events are kept only when a vector is given. Returns the install's error text,
    // which is empty on success.
    QString install(UpdateService& service, std::vector<QJsonObject>* events = nullptr) {
        bool finished = false;
        QString error;
        service.downloadAndInstall([&](const QJsonObject& e) { if (events) events->push_back(e); },
                                   [&](QString e) { error = e; finished = true; });
        wait_until([&] { return finished; });
        EXPECT_TRUE(finished);
        return error;
    }
};

}  // namespace

TEST(UpdaterService, OffersOnlyANewerVersion) {
    Road road;
    UpdateService service(road.config(road.keys.public_key_base64()));
    // An equal version, an older one and a pre-release of the current one are none of them newer.
    // Each must give no offer, no error and nothing pending.
    for (const char* version : {"2.3.0", "2.2.9", "2.3.0-rc.1"}) {
        road.set_manifest(version, "x");
        auto [offer, error] = road.check(service);
        EXPECT_FALSE(offer) << version;
        EXPECT_EQ(error, "") << version;
        EXPECT_FALSE(service.hasPendingUpdate());
    }
    // Without a manifest the server answers 404, which the check reports as an error.
    road.http.routes.erase("/latest.json");
    auto [none, error] = road.check(service);
    EXPECT_FALSE(none);
    EXPECT_TRUE(error.contains("404")) << error.toStdString();
    // No offer is pending, so an install is refused with the service's own error.
    EXPECT_EQ(road.install(service), UpdateService::noPendingUpdateError());
}

TEST(UpdaterService, InstallsASignedUpdateWithProgress) {
    Road road;
    road.http.routes["/veltrane.tar.gz"].with_length = false;  // counted bytes are what matters then
    UpdateService service(road.config(road.keys.public_key_base64()));
    auto [offer, error] = road.check(service);
    ASSERT_TRUE(offer) << error.toStdString();
    EXPECT_EQ(offer->to_json().value("version").toString(), "2.4.0");
    EXPECT_EQ(offer->to_json().value("currentVersion").toString(), "2.3.0");
    EXPECT_EQ(offer->to_json().value("notes").toString(), "New look");

    std::vector<QJsonObject> events;
    EXPECT_EQ(road.install(service, &events), "");
    EXPECT_EQ(read_file(road.bundle / "veltrane"), "2.4.0");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().value("event").toString(), "Started");
    // The served archive has no Content-Length, so the Started event carries no content length.
    EXPECT_TRUE(events.front().value("contentLength").isNull());
    EXPECT_EQ(events.back().value("event").toString(), "Finished");
    qint64 received = 0;
    // The Progress chunk lengths must add up to the whole archive.
    for (const auto& e : events)
        if (e.value("event") == "Progress") received += e.value("chunkLength").toInteger();
    EXPECT_EQ(received, road.artifact.size());
    EXPECT_FALSE(service.hasPendingUpdate());
}

TEST(UpdaterService, RefusesATamperedArtifactOrAWrongKeyAndInstallsNothing) {
    {
        Road road;
        // One byte of the served archive is flipped after signing, so the manifest's signature no
        // longer matches it.
        road.http.routes["/veltrane.tar.gz"].data[20] = road.http.routes["/veltrane.tar.gz"].data[20] ^ 0x5a;
        UpdateService service(road.config(road.keys.public_key_base64()));
        ASSERT_TRUE(road.check(service).first);
        QString error = road.install(service);
        EXPECT_TRUE(error.contains("refused")) << error.toStdString();
        EXPECT_EQ(read_file(road.bundle / "veltrane"), "2.3.0");
    }
    {
        Road road;
        KeyPair stranger;
        // The service trusts a key other than the one that signed, and its refusal says so with
        // its own message.
        UpdateService service(road.config(stranger.public_key_base64()));
        ASSERT_TRUE(road.check(service).first);
        QString error = road.install(service);
        EXPECT_TRUE(error.contains("different key")) << error.toStdString();
        EXPECT_EQ(read_file(road.bundle / "veltrane"), "2.3.0");
    }
}

// The end of the program stops an install under way: the page is answered, the install is over
// (nothing is left running for the program's end to wait for), and the program folder is as it was.
TEST(UpdaterService, StopAtTheEndOfTheProgramEndsAnInstallUnderWay) {
    Road road;
    SlowTar tar;
    UpdateService service(road.config(road.keys.public_key_base64()));
    ASSERT_TRUE(road.check(service).first);
    bool finished = false;
    QString error;
    service.downloadAndInstall([](const QJsonObject&) {}, [&](QString e) { error = e; finished = true; });
    // Waits until the fake tar has started, so the stop lands during unpacking.
    wait_until([&] { return tar.running(); });
    ASSERT_TRUE(tar.running());
    EXPECT_TRUE(service.busy());
    // stop() must end the unpacking child, answer the pending callback with kStoppedError and
    // leave the service idle.
    service.stop();
    wait_until([&] { return finished; });
    EXPECT_EQ(error, kStoppedError);
    EXPECT_FALSE(service.busy());
    EXPECT_FALSE(tar.running());
    EXPECT_EQ(read_file(road.bundle / "veltrane"), "2.3.0");
    EXPECT_EQ(road.install(service), kStoppedError);  // no new install once the program ends
}

int main(int argc, char** argv) {
    // A QCoreApplication exists for every test, because QProcess, the HTTP server and the event
    // loops need one.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
