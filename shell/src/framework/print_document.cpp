#include "framework/print_document.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>

#include "framework/download_names.h"
#include "framework/plugin_host.h"
#include "framework/web_window.h"

namespace veltrane::fw {

namespace {


// One document on its way to the printer: laid out in a view that is never shown, then the print
// dialog over the calling window, then the printing. Deletes itself when done.
class PrintJob : public QObject {
 public:
  PrintJob(PluginHost& app, Invocation call, WebWindow& caller, QWebEngineProfile* profile, const QString& title)
      : QObject(&app.qobject()), call_(std::move(call)), caller_(&caller), view_(new QWebEngineView) {
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    auto* page = new QWebEnginePage(profile, view_.get());
    // The document is data to print, not a program to run.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    view_->setPage(page);
    printer_.setDocName(QString::fromStdString(plain_file_name(title.toStdString())));
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) { laid_out(ok); });
    connect(view_.get(), &QWebEngineView::printFinished, this, [this](bool ok) {
      done(ok ? Result<Json>(Json(true)) : Result<Json>(fail("the printer did not take the document")));
    });
    // The pages go before their profile at exit.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
      quitting_ = true;
      done(fail("the program is ending"));
      view_.reset();
    });
    connect(page, &QWebEnginePage::pdfPrintingFinished, this, [this](const QString& path, bool ok) {
      done(ok ? Result<Json>(Json(true)) : Result<Json>(fail("could not write " + path.toStdString())));
    });
  }

  void start(const QString& html) { view_->page()->setHtml(html, QUrl(QStringLiteral("about:blank"))); }

 private:
  // The page's call is answered as the dialog opens, as a browser's print() returns; what the
  // printing itself comes to is told in the shell's own message box.
  void laid_out(bool ok) {
    if (loaded_) return;  // a later load (none is expected) changes nothing
    loaded_ = true;
    if (!ok) return done(fail("the document could not be laid out for printing"));
    if (!caller_) return done(fail("the window that asked to print has closed"));
    auto* dialog = new QPrintDialog(&printer_, caller_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this](int result) {
      if (result != QDialog::Accepted) return done(Json(nullptr));
      print();
    });
    log::info("Print dialog opened for \"" + printer_.docName().toStdString() + "\"");
    dialog->open();
    answered_ = true;
    call_.resolve(nullptr);
  }

  // A PDF file is written by the engine itself, so its text stays text; a printer gets the pages
  // through the view.
  void print() {
    if (printer_.outputFormat() == QPrinter::PdfFormat && !printer_.outputFileName().isEmpty()) {
      log::info("Printing to " + printer_.outputFileName().toStdString());
      view_->page()->printToPdf(printer_.outputFileName(), printer_.pageLayout(), printer_.pageRanges());
    } else {
      log::info("Printing on " + printer_.printerName().toStdString());
      view_->print(&printer_);
    }
  }

  void done(Result<Json> outcome) {
    if (finished_) return;
    finished_ = true;
    if (!outcome) log::warn("Printing failed: " + outcome.error());
    if (!outcome && answered_ && caller_ && !quitting_) {
      auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Print"),
                                  QStringLiteral("Could not print \u201c%1\u201d: %2")
                                      .arg(printer_.docName(), QString::fromStdString(outcome.error())),
                                  QMessageBox::Ok, caller_);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
    }
    call_.respond(std::move(outcome));  // ignored when the page had its answer already
    deleteLater();
  }

  Invocation call_;
  QPointer<WebWindow> caller_;
  std::unique_ptr<QWebEngineView> view_;
  QPrinter printer_{QPrinter::HighResolution};
  bool loaded_ = false;
  bool finished_ = false;
  bool answered_ = false;
  bool quitting_ = false;
};

}  // namespace

void register_print_command(PluginHost& app, QWebEngineProfile* profile) {
  app.add_command("print|document", [&app, profile](const Invocation& call, WebWindow& caller) {
    const auto html = call.args.find("html");
    if (html == call.args.end() || html->is_null())
      return call.reject("command print|document: missing required argument 'html'");
    if (!html->is_string()) return call.reject("command print|document: argument 'html' must be a string");
    const auto title = call.args.find("title");
    if (title != call.args.end() && !title->is_null() && !title->is_string())
      return call.reject("command print|document: argument 'title' must be a string");
    const std::string& text = html->get_ref<const std::string&>();
    if (!fits_print_address(text)) return call.reject("the document is too large to print (at most 2 MB)");
    const QString name = title != call.args.end() && title->is_string() ? QString::fromStdString(title->get<std::string>())
                                                                        : QStringLiteral("Document");
    auto* job = new PrintJob(app, call, caller, profile, name);
    job->start(QString::fromStdString(text));
  });
}

bool fits_print_address(const std::string& html) {
  constexpr qsizetype kMaxDataUrlBytes = 2 * 1024 * 1024;
  static const QByteArray prefix("data:text/html;charset=UTF-8,");
  return prefix.size() + QByteArray::fromStdString(html).toPercentEncoding().size() <= kMaxDataUrlBytes;
}

}  // namespace veltrane::fw
