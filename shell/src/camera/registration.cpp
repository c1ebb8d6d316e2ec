/*
 * Adds or removes the virtual camera filter builds. Both command bodies call
 * run_registration_elevated, which finds nothing to do without a build. Otherwise it stages an sh
 * script and an empty log in a fresh private folder, has the runner execute the script elevated,
 * parses the exit codes the script echoed into the log, and deletes the folder. The outcome
 * functions map a staging error, missing codes (read as declined) or the codes themselves into a
 * VirtualCameraOutcome, and to_json turns that into the answer.
 */
#include "camera/registration.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>


namespace veltrane::camera {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNotBundled = "The virtual-camera driver isn't bundled in this install.";
constexpr const char* kRegisterNeedsApproval =
    "Registration needs administrator approval to add the camera to Windows.";
constexpr const char* kLeftRunning =
    "the program ended while the approved registration ran; it finishes on its own";
constexpr const char* kUnregisterNeedsApproval =
    "Removing the camera needs administrator approval.";

// show_path and show_code render optionals for log lines as Some(...) or None.
std::string show_path(const std::optional<std::string>& path) {
    return path ? "Some(\"" + *path + "\")" : "None";
}

std::string show_code(const std::optional<int32_t>& code) {
    return code ? "Some(" + std::to_string(*code) + ")" : "None";
}

std::string trim_blanks(const std::string& s) {
    const char* blanks = " \t\r\n\v\f";
    const size_t start = s.find_first_not_of(blanks);
    if (start == std::string::npos) return {};
    return s.substr(start, s.find_last_not_of(blanks) - start + 1);
}

// Accepts only an optional sign followed by digits, so callers trim first. The int64 accumulator
// stops once it passes INT32_MAX + 1, so it cannot overflow, and the +1 lets "-2147483648"
// through; "2147483648" passes the loop but fails the range check.
std::optional<int32_t> parse_i32(const std::string& text) {
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // An empty string or a lone sign is not a number.
    if (pos == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
        value = value * 10 + (text[pos] - '0');
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string command_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty()) line += ' ';
        line += shell_quote(w);
    }
    return line;
}

// Creates `path` exclusively (never through a link) and writes `text` into it.
std::optional<std::string> write_new_file(platform::Files& files, const fs::path& path, const std::string& text,
                                          bool& created) {
    const auto error = files.write_new_private_file(path, text, created);
    if (!error) return std::nullopt;
    // The prefix tells the two failures apart: created means the file exists but its content could
    // not be written.
    return (created ? "could not write the registration script: " : "could not stage the registration script: ") + *error;
}

// A log that cannot be opened reads as empty, which parse_registration_log turns into no codes.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<std::string> find_softcam_dll(const fs::path& resource_dir,
                                            const std::string& build) {
    const fs::path path = resource_dir / "veltrane-data" / "softcam" / build / "softcam.dll";
    std::error_code ec;
    // A missing, unreadable or zero-length file counts as an absent build.
    if (!fs::exists(path, ec) || ec) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec || size == 0) return std::nullopt;
    return path.string();
}

FilterPaths locate_softcam_dlls(const fs::path& resource_dir) {
    return {find_softcam_dll(resource_dir, "x64"), find_softcam_dll(resource_dir, "Win32")};
}

bool camera_registration_ok(const RegistrationCodes& codes) {
    // Without any code there is no success. For example, {x64=0, win32=none} is ok, while {x64=0,
    // win32=5} is not.
    if (!codes.x64 && !codes.win32) return false;
    return (!codes.x64 || *codes.x64 == 0) && (!codes.win32 || *codes.win32 == 0);
}

std::string camera_failure_message(const RegistrationCodes& codes) {
    // The specific texts apply only when both codes are present. {x64=0, win32=1} gives the 32-bit
    // text, {x64=2, win32=0} the 64-bit one, and {x64=none, win32=3} the generic refusal.
    if (codes.x64 && codes.win32 && *codes.x64 == 0)
        return "The 32-bit part of the camera could not be added, so older 32-bit apps won't see "
               "it. Most apps (Zoom, Teams, Chrome, OBS) are 64-bit and will work.";
    if (codes.x64 && codes.win32 && *codes.win32 == 0)
        return "The 64-bit part of the camera could not be added, so most apps won't see it.";
    return "Windows refused to add the camera.";
}

// Each quote becomes '\'' (close, escaped quote, reopen), so "it's" turns into 'it'\''s'.
std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string compose_registration_script(const FilterPaths& filters,
                                        const platform::CameraFilterRegistrar& registrar,
                                        bool unregister) {
    // The script comes on the elevated shell's standard input and its codes go to its standard
    // output (the log): each command gets neither, so it can neither eat the script nor write a
    // line of its own into the log.
    std::string script = "#!/bin/sh\n";
    // An absent build gets neither its command nor its echo, so its code is also absent from the
    // log; $? is the exit status of the command just before it.
    if (filters.x64) {
        script += command_line(registrar.command(platform::FilterBuild::Bit64, *filters.x64,
                                                 unregister)) + " </dev/null >/dev/null 2>&1\n";
        script += "echo \"x64=$?\"\n";
    }
    if (filters.win32) {
        script += command_line(registrar.command(platform::FilterBuild::Bit32, *filters.win32,
                                                 unregister)) + " </dev/null >/dev/null 2>&1\n";
        script += "echo \"win32=$?\"\n";
    }
    return script;
}

std::optional<RegistrationCodes> parse_registration_log(const std::string& text) {
    RegistrationCodes codes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = trim_blanks(line);
        // rfind at position 0 is a prefix test.
        if (line.rfind("x64=", 0) == 0)
            codes.x64 = parse_i32(trim_blanks(line.substr(4)));
        else if (line.rfind("win32=", 0) == 0)
            codes.win32 = parse_i32(trim_blanks(line.substr(6)));
    }
    // No result line at all is reported as nothing, which callers read as a declined prompt.
    if (!codes.x64 && !codes.win32) return std::nullopt;
    return codes;
}

RegistrationRun run_registration_elevated(const FilterPaths& filters, bool unregister,
                                          const RegistrationContext& context) {
    RegistrationRun run;
    // The codes are present but empty (not nothing), so the caller does not read this as a
    // decline, and nothing is staged.
    if (!filters.x64 && !filters.win32) {
        run.codes = RegistrationCodes{};
        return run;
    }
    // A private folder: nobody else can plant or swap the files the elevated script touches.
    std::string reason;
    const auto made = context.files.make_private_dir((context.temp_root / "veltrane-vcam-").string(), &reason);
    if (!made) {
        run.error = "could not stage the registration script: " + reason;
        return run;
    }
    const fs::path folder = *made;
    // Both files share one millisecond stamp inside the new folder.
    const std::string stamp = "veltrane-vcam-" + std::to_string(context.clock_ms());
    const fs::path script_path = folder / (stamp + ".sh");
    const fs::path log_path = folder / (stamp + ".log");
    auto remove_folder = [&] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    };

    // The log is made by us (the elevated shell writes into the file we opened, never by its name).
    bool created = false;
    // The log is created empty and exclusively before the script, so the runner finds a file that
    // already exists.
    if (auto error = write_new_file(context.files, log_path, "", created)) {
        run.error = error;
        remove_folder();
        return run;
    }
    const std::string script = compose_registration_script(filters, context.registrar, unregister);
    if (auto error = write_new_file(context.files, script_path, script, created)) {
        run.error = error;
        if (!created) remove_folder();  // a partly written script is left for inspection
        return run;
    }

    const platform::ElevatedRun elevated = context.runner.run_script(script_path.string(), log_path.string());
    if (elevated.launch_error) {
        remove_folder();
        run.error = "could not launch the elevation prompt: " + *elevated.launch_error;
        return run;
    }
    if (elevated.left_running) {
        // The program is ending; the elevated shell was handed the script and the log themselves
        // (not their paths) and finishes by itself, whatever becomes of their names.
        remove_folder();
        run.error = std::string(kLeftRunning);
        return run;
    }
    // The log is read only after the runner returns; without result lines, codes stays empty.
    run.codes = parse_registration_log(read_text(log_path));
    remove_folder();
    return run;
}

// ordered_json keeps the keys in the order registered, declined, message; a missing message
// becomes null.
nlohmann::ordered_json to_json(const VirtualCameraOutcome& outcome) {
    nlohmann::ordered_json j;
    j["registered"] = outcome.registered;
    j["declined"] = outcome.declined;
    j["message"] = outcome.message ? nlohmann::ordered_json(*outcome.message)
                                   : nlohmann::ordered_json(nullptr);
    return j;
}

VirtualCameraOutcome register_virtual_camera(const FilterPaths& filters,
                                             const RegistrationContext& context, const Log& log) {
    // Without a build nothing is logged or run.
    if (!filters.x64 && !filters.win32) return {false, false, std::string(kNotBundled)};
    if (log)
        log(LogLevel::Info, "Registering virtual camera driver (x64=" + show_path(filters.x64) +
                                ", win32=" + show_path(filters.win32) + ")");
    const RegistrationRun run = run_registration_elevated(filters, false, context);
    if (run.error) {
        if (log) log(LogLevel::Warn, "Virtual camera registration failed: " + *run.error);
        return {false, false, run.error};
    }
    // No codes means the script left no result, which is reported as declined.
    if (!run.codes) return {false, true, std::string(kRegisterNeedsApproval)};
    if (camera_registration_ok(*run.codes)) return {true, false, std::nullopt};
    if (log)
        log(LogLevel::Warn, "Virtual camera registration incomplete: x64=" +
                                show_code(run.codes->x64) + " win32=" + show_code(run.codes->win32));
    // registered follows the 64-bit code alone: {x64=0, win32=1} still answers registered with the
    // 32-bit text, while {x64=none, win32=1} answers not registered.
    return {run.codes->x64 == 0, false, camera_failure_message(*run.codes)};
}

VirtualCameraOutcome unregister_virtual_camera(const FilterPaths& filters,
                                               const RegistrationContext& context,
                                               const Log& log) {
    if (log) log(LogLevel::Info, "Unregistering virtual camera driver");
    const RegistrationRun run = run_registration_elevated(filters, true, context);
    // Here registered means the camera is taken to be still present: true on an error, a decline
    // or failed codes, and false only when every present code is 0.
    if (run.error) return {true, false, run.error};
    if (!run.codes) return {true, true, std::string(kUnregisterNeedsApproval)};
    if (camera_registration_ok(*run.codes)) return {false, false, std::nullopt};
    return {true, false, camera_failure_message(*run.codes)};
}

uint64_t system_clock_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock before the epoch gives 0 instead of wrapping the unsigned value.
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

}  // namespace veltrane::camera
