/*
 * Shows the program's failures in a modal critical message box, and skips the box on toolkit
 * platforms where nobody could dismiss it.
 */
#include "framework/error_dialog.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace veltrane::fw {

void show_error_box(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
  box.exec();
}

bool show_error_where_seen(const std::string& title, const std::string& text) {
  const QString platform = QGuiApplication::platformName();
  // Answering false lets the caller report the failure some other way.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  show_error_box(title, text);
  return true;
}

}  // namespace veltrane::fw
