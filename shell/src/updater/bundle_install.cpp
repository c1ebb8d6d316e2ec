#include "updater/bundle_install.h"

#include <QTemporaryDir>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unistd.h>

#include "platform/processes.h"

namespace veltrane::updater {
namespace fs = std::filesystem;

namespace {

// A program on the search path, by its full path.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// Runs tar to its end (it inherits only descriptors 0 to 2): the error text, or empty.
std::string unpack(const std::string& archive, const std::string& into) {
    const std::string tar = find_program("tar");
    if (tar.empty()) return "cannot start tar to unpack the update";
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::optional<int> code;
        std::string errors;
    };
    auto outcome = std::make_shared<Outcome>();
    std::string error;
    auto child = platform::make_system_processes()->spawn(
        {tar, {"-xzf", archive, "-C", into, "--no-same-owner"}, {}},
        [outcome](const platform::ChildEvent& e) {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            if (e.kind == platform::ChildEvent::Kind::Stderr) {
                outcome->errors += (outcome->errors.empty() ? "" : "\n") + e.data;
            } else if (e.kind == platform::ChildEvent::Kind::Terminated) {
                outcome->code = e.exit_code;
                outcome->done = true;
                outcome->ended.notify_all();
            }
        },
        &error);
    if (!child) return "cannot start tar to unpack the update";
    std::unique_lock<std::mutex> lock(outcome->mutex);
    if (!outcome->ended.wait_for(lock, std::chrono::minutes(5), [&] { return outcome->done; })) {
        lock.unlock();
        std::string ignored;
        child->kill(&ignored);
        return "unpacking the update took too long";
    }
    if (outcome->code != 0)
        return "the update archive cannot be unpacked" + (outcome->errors.empty() ? std::string() : ": " + outcome->errors);
    return {};
}

// Moves the staged tree into place, all or nothing: every replaced file is first moved aside, and
// a failure part-way puts back everything done so far.
class Placement {
public:
    explicit Placement(fs::path aside) : aside_(std::move(aside)) {}

    std::string place(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(from, ec)) {
            const fs::path target = to / entry.path().filename();
            const auto status = entry.symlink_status(ec);
            const auto existing = fs::symlink_status(target, ec);
            if (fs::is_directory(status)) {
                if (fs::exists(existing) && !fs::is_directory(existing))
                    return "the update would replace the file " + target.string() + " with a folder";
                if (!fs::exists(existing)) {
                    fs::create_directory(target, ec);
                    if (ec) return "cannot create " + target.string() + ": " + ec.message();
                    done_.push_back({target, {}, true});
                }
                if (auto err = place(entry.path(), target); !err.empty()) return err;
                continue;
            }
            if (fs::is_directory(existing))
                return "the update would replace the folder " + target.string() + " with a file";
            Step step{target, {}, false};
            if (fs::exists(existing)) {
                step.old = aside_ / std::to_string(done_.size());
                fs::rename(target, step.old, ec);
                if (ec) return "cannot install " + target.string() + ": " + ec.message();
            }
            done_.push_back(step);
            fs::rename(entry.path(), target, ec);
            if (ec) return "cannot install " + target.string() + ": " + ec.message();
        }
        if (ec) return "cannot read the unpacked update: " + ec.message();
        return {};
    }

    void undo() {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            std::error_code ec;
            if (it->created_folder) {
                fs::remove_all(it->target, ec);
                continue;
            }
            fs::remove(it->target, ec);
            if (!it->old.empty()) fs::rename(it->old, it->target, ec);
        }
        done_.clear();
    }

private:
    struct Step {
        fs::path target;
        fs::path old;  // where the replaced file waits; empty when there was none
        bool created_folder;
    };
    fs::path aside_;
    std::vector<Step> done_;
};

}  // namespace

std::string install_bundle(const std::string& archive_path, const std::string& bundle_dir) {
    std::error_code ec;
    if (!fs::is_directory(bundle_dir, ec)) return "the program folder " + bundle_dir + " does not exist";
    QTemporaryDir staging(QString::fromStdString((fs::path(bundle_dir) / ".veltrane-update-XXXXXX").string()));
    if (!staging.isValid()) return "cannot create a staging folder in " + bundle_dir;
    const fs::path root = staging.path().toStdString();
    const fs::path unpacked = root / "new", aside = root / "old";
    fs::create_directories(unpacked, ec);
    fs::create_directories(aside, ec);
    if (ec) return "cannot create a staging folder in " + bundle_dir;

    if (auto err = unpack(archive_path, unpacked.string()); !err.empty()) return err;
    Placement placement(aside);
    if (auto err = placement.place(unpacked, bundle_dir); !err.empty()) {
        placement.undo();
        return err;
    }
    return {};
}

}  // namespace veltrane::updater
