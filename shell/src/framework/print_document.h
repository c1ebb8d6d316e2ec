#pragma once
// The page command "print|document": a page hands over a complete HTML document, the shell lays it
// out off-screen and opens the system print dialog for it (a printer, or a PDF file).
class QWebEngineProfile;

namespace veltrane::fw {

class Host;

void register_print_command(Host& host, QWebEngineProfile* profile);

}  // namespace veltrane::fw
