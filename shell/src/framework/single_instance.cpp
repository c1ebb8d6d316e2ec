#include "framework/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier, const std::vector<std::string>& args,
                                                      const std::string& cwd, OnLaunch on_launch,
                                                      std::chrono::milliseconds patience) {
  const QString name = server_name(identifier);
  const std::string lock_path = (QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".lock")).toStdString();
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) log::warn("single-instance: cannot open " + lock_path);
  // The holder of the lock is the instance; until it listens, a hand-over fails and is retried.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return std::unique_ptr<SingleInstance>(new SingleInstance(name, fd, std::move(on_launch)));
    if (hand_over(identifier, args, cwd)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      log::error("single-instance: the running instance does not answer; this launch ends");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(fd);
  return nullptr;
}

SingleInstance::SingleInstance(QString name, int lock_fd, OnLaunch on_launch)
    : server_(new QLocalServer(this)), name_(std::move(name)), lock_fd_(lock_fd), on_launch_(std::move(on_launch)) {
  QLocalServer::removeServer(name_);  // only the lock holder gets here: a socket left by an instance that died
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

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (server_->isListening()) {
    server_->close();
    QLocalServer::removeServer(name_);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

}  // namespace veltrane::fw
