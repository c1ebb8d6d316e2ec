#include "updater/bundle_install.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace veltrane::updater {
namespace fs = std::filesystem;

namespace {

// Moves the staged tree into place; directories are merged, files and links replaced.
std::string move_into_place(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        fs::path target = to / entry.path().filename();
        auto status = entry.symlink_status(ec);
        if (fs::is_directory(status)) {
            if (fs::exists(fs::symlink_status(target)) && !fs::is_directory(fs::symlink_status(target)))
                return "the update would replace the file " + target.string() + " with a folder";
            fs::create_directories(target, ec);
            if (ec) return "cannot create " + target.string() + ": " + ec.message();
            if (auto err = move_into_place(entry.path(), target); !err.empty()) return err;
        } else {
            if (fs::is_directory(fs::symlink_status(target)))
                return "the update would replace the folder " + target.string() + " with a file";
            fs::rename(entry.path(), target, ec);
            if (ec) return "cannot install " + target.string() + ": " + ec.message();
        }
    }
    if (ec) return "cannot read the unpacked update: " + ec.message();
    return {};
}

}  // namespace

std::string install_bundle(const std::string& archive_path, const std::string& bundle_dir) {
    std::error_code ec;
    if (!fs::is_directory(bundle_dir, ec)) return "the program folder " + bundle_dir + " does not exist";
    QTemporaryDir staging(QString::fromStdString((fs::path(bundle_dir) / ".veltrane-update-XXXXXX").string()));
    if (!staging.isValid()) return "cannot create a staging folder in " + bundle_dir;

    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments({QStringLiteral("-xzf"), QString::fromStdString(archive_path), QStringLiteral("-C"),
                      staging.path(), QStringLiteral("--no-same-owner")});
    tar.start();
    if (!tar.waitForStarted(10000)) return "cannot start tar to unpack the update";
    if (!tar.waitForFinished(5 * 60 * 1000)) {
        tar.kill();
        return "unpacking the update took too long";
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        QString why = QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
        return "the update archive cannot be unpacked" + (why.isEmpty() ? std::string() : ": " + why.toStdString());
    }
    return move_into_place(staging.path().toStdString(), bundle_dir);
}

}  // namespace veltrane::updater
