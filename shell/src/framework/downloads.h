#pragma once
// Downloads started by the pages: saved into the user's download folder under a plain, free file
// name; the page that started one hears how it ended through the event "download:finished".
class QWebEngineProfile;

namespace veltrane::fw {

class Application;

inline constexpr const char* kDownloadFinishedEvent = "download:finished";

void install_download_handler(Application& app, QWebEngineProfile* profile);

}  // namespace veltrane::fw
