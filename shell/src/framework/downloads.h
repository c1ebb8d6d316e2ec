#pragma once
// Downloads started by the pages: saved into the user's download folder under a plain, free file
// name; the page that started one hears how it ended through the event "download:finished".
class QWebEngineProfile;

namespace veltrane::fw {

class PluginHost;

inline constexpr const char* kDownloadFinishedEvent = "download:finished";

// Only a download started by a page of the program's own origin, in one of its windows, is saved;
// any other is cancelled.
void install_download_handler(PluginHost& host, QWebEngineProfile* profile);

}  // namespace veltrane::fw
