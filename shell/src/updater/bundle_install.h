#pragma once
// Unpacks a verified update (a gzip'd tar of the program folder's contents) over the program folder,
// all or nothing even when the program is ended part-way: every move into place is written to a
// journal in the program folder before it is made, and the next start puts back what a journal
// shows was left half done (recover_interrupted_install).
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace veltrane::platform {
class Child;
}

namespace veltrane::updater {

// Lets the end of the program stop an install from another thread: a running unpack ends (its tar
// is killed) and a placement puts back what it moved; the install then answers kStoppedError.
class InstallControl {
public:
    void stop();
    bool stopped() const;
    // The unpacking child, killed by stop() (null once it has ended).
    void running(std::shared_ptr<platform::Child> child);

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::shared_ptr<platform::Child> child_;
};

inline constexpr const char* kStoppedError = "the update was stopped because the program is ending";

// Extracts into a staging folder inside `bundle_dir` first, then moves every file into place with
// a rename, so a running program file is replaced, never rewritten. A broken archive, a failure
// while moving files or a stop leaves the installed program as it was. Empty on success; else why
// it failed.
std::string install_bundle(const std::string& archive_path, const std::string& bundle_dir,
                           InstallControl* control = nullptr);

// Run at start, before anything of the program uses the program folder: an install that a journal
// shows was cut off is undone (or, when its last move was made, only cleaned up), and staging
// folders left by earlier installs are removed. A journal that cannot be read is set aside (renamed
// with ".unreadable") and nothing else is done with it. `log` gets one line per thing done. True
// when the previous program was put back: the running program may be the new one that was taken
// out again, and the caller starts the one now in place instead.
bool recover_interrupted_install(const std::string& bundle_dir, const std::function<void(const std::string&)>& log);

// For test builds only (never set by the program): called with a growing number before every change
// the placement makes to the program folder (each journal record and each move), so a test can end
// the process at any of them.
extern void (*placement_step_hook)(int step);
// For test builds only: a public key (base64 of a minisign public key file) that replaces the
// compiled-in one, so a test can sign an update of its own.
extern const char* test_public_key;

}  // namespace veltrane::updater
