#include "updater/bundle_install.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/processes.h"

namespace veltrane::updater {
namespace fs = std::filesystem;
using Json = nlohmann::json;

void (*placement_step_hook)(int step) = nullptr;
const char* test_public_key = nullptr;

namespace {

constexpr const char* kStagingPrefix = ".veltrane-update-";
constexpr const char* kJournalName = ".veltrane-install-journal";

void next_step(int& step) {
    if (placement_step_hook) placement_step_hook(++step);
}

// Runs tar to its end (it inherits only descriptors 0 to 2): the error text, or empty.
std::string unpack(const std::string& archive, const std::string& into, InstallControl* control) {
    const std::string tar = platform::find_on_path("tar");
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
    std::shared_ptr<platform::Child> child = platform::make_system_processes()->spawn(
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
    if (control) control->running(child);
    bool in_time = false;
    {
        std::unique_lock<std::mutex> lock(outcome->mutex);
        in_time = outcome->ended.wait_for(lock, std::chrono::minutes(5), [&] { return outcome->done; });
    }
    if (control) control->running(nullptr);
    if (!in_time) {
        std::string ignored;
        child->kill(&ignored);
        return "unpacking the update took too long";
    }
    if (control && control->stopped()) return kStoppedError;
    if (outcome->code != 0)
        return "the update archive cannot be unpacked" + (outcome->errors.empty() ? std::string() : ": " + outcome->errors);
    return {};
}

// Paths in the journal are relative to the program folder, so a journal stays right wherever the
// folder is found next time.
std::string in_bundle(const fs::path& path, const fs::path& bundle) { return path.lexically_relative(bundle).string(); }

// The record of one install's changes to the program folder, written before each change is made.
class Journal {
public:
    explicit Journal(fs::path bundle) : bundle_(std::move(bundle)), path_(bundle_ / kJournalName) {}
    bool open(const fs::path& staging) {
        if (!file_->open(path_, true)) return false;
        return add({{"staging", in_bundle(staging, bundle_)}});
    }
    // On the disk before the change it describes is made, so a power cut never finds a change
    // the journal does not list.
    bool add(const Json& record) { return file_->write(record.dump() + "\n") && file_->sync(); }
    void remove() {
        file_->close();
        std::error_code ec;
        fs::remove(path_, ec);
    }

private:
    fs::path bundle_, path_;
    std::unique_ptr<platform::AppendFile> file_ = platform::system_files().append_file();
};

// Moves the staged tree into place: every replaced file is first moved aside, every change is in
// the journal before it is made, and a failure or a stop part-way puts back everything done so far.
class Placement {
public:
    Placement(fs::path bundle, fs::path staging, Journal& journal, InstallControl* control)
        : bundle_(std::move(bundle)), staging_(std::move(staging)), journal_(journal), control_(control) {}

    std::string place(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
        if (ec) return "cannot read the unpacked update: " + ec.message();
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            if (control_ && control_->stopped()) return kStoppedError;
            const fs::path target = to / entry.filename();
            const auto status = fs::symlink_status(entry, ec);
            const auto existing = fs::symlink_status(target, ec);
            if (fs::is_directory(status)) {
                if (fs::exists(existing) && !fs::is_directory(existing))
                    return "the update would replace the file " + target.string() + " with a folder";
                if (!fs::exists(existing)) {
                    if (!record({{"mkdir", in_bundle(target, bundle_)}})) return journal_error();
                    next_step(step_);
                    fs::create_directory(target, ec);
                    if (ec) return "cannot create " + target.string() + ": " + ec.message();
                    done_.push_back({target, {}, {}, true});
                }
                if (auto err = place(entry, target); !err.empty()) return err;
                continue;
            }
            if (fs::is_directory(existing))
                return "the update would replace the folder " + target.string() + " with a file";
            Step step{target, {}, entry, false};
            if (fs::exists(existing)) {
                step.old = staging_ / "old" / std::to_string(done_.size());
                if (!record({{"aside", in_bundle(target, bundle_)}, {"to", in_bundle(step.old, bundle_)}}))
                    return journal_error();
                next_step(step_);
                fs::rename(target, step.old, ec);
                if (ec) return "cannot install " + target.string() + ": " + ec.message();
            }
            done_.push_back(step);
            if (!record({{"place", in_bundle(target, bundle_)}, {"from", in_bundle(entry, bundle_)}})) return journal_error();
            next_step(step_);
            fs::rename(entry, target, ec);
            if (ec) return "cannot install " + target.string() + ": " + ec.message();
        }
        return {};
    }

    bool commit() {
        if (!record({{"done", true}})) return false;
        next_step(step_);
        return true;
    }

    void undo() {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            std::error_code ec;
            if (it->created_folder) {
                fs::remove_all(it->target, ec);
                continue;
            }
            if (!fs::exists(it->from, ec)) fs::rename(it->target, it->from, ec);
            if (!it->old.empty() && fs::exists(it->old, ec)) fs::rename(it->old, it->target, ec);
        }
        done_.clear();
    }

private:
    struct Step {
        fs::path target;
        fs::path old;   // where the replaced file waits; empty when there was none
        fs::path from;  // the new file in the staging folder
        bool created_folder;
    };
    bool record(const Json& r) {
        next_step(step_);
        return journal_.add(r);
    }
    static std::string journal_error() { return "cannot write the install journal"; }

    fs::path bundle_, staging_;
    Journal& journal_;
    InstallControl* control_;
    std::vector<Step> done_;
    int step_ = 0;
};

void remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Puts back the changes a journal lists, newest first; every step checks what is there, so running
// it again after it was itself cut off does no harm.
// True when it moved anything back.
bool undo_journal(const fs::path& bundle, const std::vector<Json>& records) {
    bool moved = false;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const Json& r = *it;
        std::error_code ec;
        if (r.contains("place") && r.contains("from")) {
            const fs::path target = bundle / r["place"].get<std::string>(), from = bundle / r["from"].get<std::string>();
            // Moved in: its staged copy is gone and the program folder holds it.
            if (!fs::exists(fs::symlink_status(from, ec)) && fs::exists(fs::symlink_status(target, ec))) {
                fs::create_directories(from.parent_path(), ec);
                fs::rename(target, from, ec);
                moved = moved || !ec;
            }
        } else if (r.contains("aside") && r.contains("to")) {
            const fs::path target = bundle / r["aside"].get<std::string>(), old = bundle / r["to"].get<std::string>();
            if (fs::exists(fs::symlink_status(old, ec)) && !fs::exists(fs::symlink_status(target, ec))) {
                fs::rename(old, target, ec);
                moved = moved || !ec;
            }
        } else if (r.contains("mkdir")) {
            fs::remove(bundle / r["mkdir"].get<std::string>(), ec);  // only when empty: nothing of ours is left in it
        }
    }
    return moved;
}

constexpr const char* kPathKeys[] = {"staging", "mkdir", "aside", "to", "place", "from"};

// A record of one of the kinds the install writes, every path in it a text and "done" only true.
bool well_formed(const Json& r) {
    if (!r.is_object()) return false;
    for (const char* key : kPathKeys)
        if (r.contains(key) && !r[key].is_string()) return false;
    if (r.contains("done") && r["done"] != Json(true)) return false;
    if (r.contains("place") != r.contains("from") || r.contains("aside") != r.contains("to")) return false;
    return r.contains("staging") || r.contains("mkdir") || (r.contains("aside") && r.contains("to")) ||
           (r.contains("place") && r.contains("from")) || r.contains("done");
}

// A relative path from a journal that stays inside the program folder.
bool inside(const std::string& rel) {
    const fs::path p = fs::path(rel).lexically_normal();
    return !rel.empty() && p.is_relative() && (p.empty() || *p.begin() != "..");
}

bool paths_inside(const Json& r) {
    for (const char* key : kPathKeys)
        if (r.contains(key) && (!r[key].is_string() || !inside(r[key].get<std::string>()))) return false;
    return true;
}

}  // namespace

void InstallControl::stop() {
    std::shared_ptr<platform::Child> child;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        child = child_;
    }
    std::string ignored;
    if (child) child->kill(&ignored);
}

bool InstallControl::stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

void InstallControl::running(std::shared_ptr<platform::Child> child) {
    bool kill_now = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        child_ = child;
        kill_now = stopped_ && child;
    }
    std::string ignored;
    if (kill_now) child->kill(&ignored);
}

std::string install_bundle(const std::string& archive_path, const std::string& bundle_dir, InstallControl* control) {
    std::error_code ec;
    if (!fs::is_directory(bundle_dir, ec)) return "the program folder " + bundle_dir + " does not exist";
    if (control && control->stopped()) return kStoppedError;
    const fs::path bundle = fs::path(bundle_dir).lexically_normal();
    std::string reason;
    const auto staging = platform::system_files().make_private_dir((bundle / kStagingPrefix).string(), &reason);
    if (!staging) return "cannot create a staging folder in " + bundle_dir + ": " + reason;
    const fs::path unpacked = *staging / "new", aside = *staging / "old";
    fs::create_directories(unpacked, ec);
    fs::create_directories(aside, ec);
    if (ec) {
        remove_tree(*staging);
        return "cannot create a staging folder in " + bundle_dir;
    }
    if (auto err = unpack(archive_path, unpacked.string(), control); !err.empty()) {
        remove_tree(*staging);
        return err;
    }

    Journal journal(bundle);
    if (!journal.open(*staging)) {
        journal.remove();
        remove_tree(*staging);
        return "cannot write the install journal";
    }
    Placement placement(bundle, *staging, journal, control);
    std::string err = placement.place(unpacked, bundle);
    if (err.empty() && !placement.commit()) err = "cannot write the install journal";
    if (!err.empty()) placement.undo();
    journal.remove();
    remove_tree(*staging);
    return err;
}

bool recover_interrupted_install(const std::string& bundle_dir, const std::function<void(const std::string&)>& log) {
    const fs::path bundle = fs::path(bundle_dir).lexically_normal();
    const fs::path journal_path = bundle / kJournalName;
    std::error_code ec;
    bool put_back = false;
    if (fs::exists(journal_path, ec)) {
        std::vector<Json> records;
        bool done = false, usable = true;
        try {
            std::ifstream in(journal_path);
            for (std::string line; std::getline(in, line);) {
                Json r = Json::parse(line, nullptr, false);
                // A record cut off while it was written: its change was never begun.
                if (r.is_discarded() && in.peek() == std::char_traits<char>::eof()) break;
                if (!well_formed(r) || !paths_inside(r)) {
                    usable = false;
                    break;
                }
                if (r.contains("done")) done = true;
                else records.push_back(std::move(r));
            }
        } catch (const std::exception&) {
            usable = false;
        }
        if (!usable) {
            // Not ours to act on; kept beside the program for whoever looks into it, and the
            // program starts as it is.
            const fs::path aside = bundle / (std::string(kJournalName) + ".unreadable");
            log("update: the install journal " + journal_path.string() + " cannot be read; it is set aside as " +
                aside.string());
            fs::rename(journal_path, aside, ec);
        } else if (done) {
            log("update: an install was ended after its last move; cleaning up");
        } else {
            log("update: an install was ended part-way; putting the previous program back");
            put_back = undo_journal(bundle, records);
        }
        fs::remove(journal_path, ec);
        // A journal that stays would be acted on at every start.
        if (fs::exists(journal_path, ec)) put_back = false;
    }
    // Staging folders of installs that never finished.
    std::vector<fs::path> left;
    for (fs::directory_iterator it(bundle, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(kStagingPrefix, 0) == 0 && it->is_directory()) left.push_back(it->path());
    for (const fs::path& folder : left) {
        remove_tree(folder);
        log("update: removed the leftover staging folder " + folder.string());
    }
    return put_back;
}

}  // namespace veltrane::updater
