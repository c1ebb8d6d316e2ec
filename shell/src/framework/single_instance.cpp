#include "framework/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "framework/log.h"
#include "framework/paths.h"

namespace veltrane::fw {

namespace {

QString server_name(const std::string& identifier) {
  auto data = app_data_dir(identifier);
  const QByteArray scope = QByteArray::fromStdString(data ? data->string() : std::string());
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex().left(12));
  return QStringLiteral("%1-%2-%3").arg(QString::fromStdString(identifier)).arg(getuid()).arg(digest);
}

}  // namespace

bool SingleInstance::hand_over(const std::string& identifier, const std::vector<std::string>& args,
                               const std::string& cwd) {
  QLocalSocket socket;
  socket.connectToServer(server_name(identifier));
  if (!socket.waitForConnected(1000)) return false;
  const nlohmann::json message{{"args", args}, {"cwd", cwd}};
  socket.write(QByteArray::fromStdString(message.dump() + "\n"));
  socket.waitForBytesWritten(2000);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(2000);
  return true;
}

SingleInstance::SingleInstance(const std::string& identifier, OnLaunch on_launch, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), name_(server_name(identifier)), on_launch_(std::move(on_launch)) {
  QLocalServer::removeServer(name_);  // a socket left by an instance that did not end cleanly
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) log::warn("single-instance: cannot listen on " + name_.toStdString());
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) return;
        auto message = nlohmann::json::parse(socket->readLine().toStdString(), nullptr, false);
        if (!message.is_object() || !message.contains("args") || !message["args"].is_array()) return;
        std::vector<std::string> args;
        for (auto& v : message["args"])
          if (v.is_string()) args.push_back(v.get<std::string>());
        const auto cwd = message.contains("cwd") && message["cwd"].is_string() ? message["cwd"].get<std::string>() : "";
        on_launch_(args, cwd);
      });
    }
  });
}

void SingleInstance::release() {
  server_->close();
  QLocalServer::removeServer(name_);
}

}  // namespace veltrane::fw
