#pragma once
// The object one page reaches over its web channel: calls come in through invoke(), answers and
// events go out as signals carrying JSON text.
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEnginePage;

namespace veltrane::fw {

class WindowHost;

class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(WindowHost& host, QString label, QWebEnginePage* page);

  void send_answer(const QString& id, bool ok, const QString& json_text) { emit answered(id, ok, json_text); }
  void send_event(const QString& name, const QString& payload_json) { emit event(name, payload_json); }

 public slots:
  void invoke(const QString& id, const QString& command, const QString& args_json);

 signals:
  void answered(const QString& id, bool ok, const QString& json_text);
  void event(const QString& name, const QString& payload_json);

 private:
  WindowHost& app_;
  QString label_;
  QPointer<QWebEnginePage> page_;
};

}  // namespace veltrane::fw
