#pragma once
// The page command "print|document": a page hands over a complete HTML document, the shell lays it
// out off-screen and opens the system print dialog for it (a printer, or a PDF file).
#include <string>

class QWebEngineProfile;

namespace veltrane::fw {

class PluginHost;

// Whether the engine takes the document: it is shown from a data address, which the engine refuses
// beyond 2 MB, counted after the text is percent-encoded behind its media type.
bool fits_print_address(const std::string& html);

void register_print_command(PluginHost& host, QWebEngineProfile* profile);

}  // namespace veltrane::fw
