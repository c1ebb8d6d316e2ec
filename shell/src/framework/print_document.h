#pragma once
// The page command "print|document": a page hands over a complete HTML document, the shell lays it
// out off-screen and opens the system print dialog for it (a printer, or a PDF file).
class QWebEngineProfile;

namespace veltrane::fw {

class Application;

void register_print_command(Application& app, QWebEngineProfile* profile);

}  // namespace veltrane::fw
