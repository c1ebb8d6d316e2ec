#include "framework/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "framework/log.h"
#include "framework/own_folders.h"
#include "framework/paths.h"
#include "platform/folder_trust.h"
#include "platform/instance_lock.h"

namespace veltrane::fw {

namespace {

// The lock and the socket of one instance lie beside its application data directory, in the folder
// that holds it, named after it (".<name>.lock", ".<name>.sock"): launches on one data directory find
// them whatever else their environments hold (a state folder set for one launch and not another),
// each data directory has an instance of its own, and a reset that deletes the data directory while
// the instance runs leaves them where they are.
struct Place {
  std::filesystem::path folder;
  std::string name;
  std::string lock() const { return (folder / (name + ".lock")).string(); }
  // The socket is always reached through the folder held open (a short path of the process's own),
  // so neither the length of the user's paths nor a name in a shared folder that another user could
  // take first decides whether a launch reaches the instance.
  std::string socket(const platform::HeldFolder& held) const { return (held.short_path() / (name + ".sock")).string(); }
};

Result<Place> place_of(const std::string& identifier) {
  auto data = app_data_dir(identifier);
  if (!data) return Error{data.error()};
  return Place{data->parent_path(), "." + data->filename().string()};
}

constexpr const char* kAgain = ", then start the program again.";

// Why the lock is not used, and what the user can change; whatever is at its name stays there.
// `refusal` is said of the lock as reached through the folder held, or of a folder on the way to it.
std::string lock_refused(const Place& place, platform::Untrusted refusal, const platform::HeldFolder* held = nullptr) {
  const std::string lock = place.lock();
  if (held && refusal.path.parent_path() == held->short_path()) refusal.path = lock;
  return refusal_text("the single-instance lock " + lock, lock, refusal, "XDG_DATA_HOME", true);
}

// How long a launch waits for the running instance's answer once it has reached it: a busy instance
// (a page loading on its thread) answers late, and an answer given up on would send the launch again.
constexpr std::chrono::milliseconds kAnswerWait{10000};

// A launch's name for itself: it comes with every attempt of one launch, so the instance takes an
// attempt that it has taken already (its answer came too late) without acting on it twice.
std::string new_launch_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

SingleInstance::Answer hand_over_at(const std::string& socket_path, const std::vector<std::string>& args,
                                    const std::string& cwd, const std::string& launch_id,
                                    std::chrono::milliseconds answer_wait = kAnswerWait) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socket_path));
  if (!socket.waitForConnected(1000)) return SingleInstance::Answer::None;
  // Nothing goes to a program of another user, whatever it has put at the socket's name.
  if (!platform::peer_is_this_user(socket.socketDescriptor())) {
    socket.abort();
    return SingleInstance::Answer::Stranger;
  }
  const nlohmann::json message{{"args", args}, {"cwd", cwd}, {"launch", launch_id}};
  // Arguments and folder names are any bytes: what is not UTF-8 reaches the instance as U+FFFD.
  socket.write(QByteArray::fromStdString(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"));
  socket.waitForBytesWritten(2000);
  // The instance answers whether it took the arguments or is ending.
  const auto until = std::chrono::steady_clock::now() + answer_wait;
  while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    socket.waitForReadyRead(static_cast<int>(std::min<std::int64_t>(left.count(), 500)));
  }
  const auto answer = socket.canReadLine() ? nlohmann::json::parse(socket.readLine().toStdString(), nullptr, false)
                                           : nlohmann::json();
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
  if (!answer.is_object()) return SingleInstance::Answer::None;
  if (answer.value("ending", false) == true) return SingleInstance::Answer::Ending;
  return answer.value("taken", false) == true ? SingleInstance::Answer::Taken : SingleInstance::Answer::None;
}

}  // namespace

SingleInstance::Answer SingleInstance::hand_over(const std::string& identifier, const std::vector<std::string>& args,
                                                 const std::string& cwd) {
  const auto place = place_of(identifier);
  if (!place) return Answer::None;
  const auto held = platform::hold_trusted_folder(place->folder, platform::FolderUse::Holder, nullptr);
  return held ? hand_over_at(place->socket(*held), args, cwd, new_launch_id()) : Answer::None;
}

SingleInstance::Claim SingleInstance::claim(const std::string& identifier, const std::vector<std::string>& args,
                                            const std::string& cwd, OnLaunch on_launch,
                                            std::chrono::milliseconds patience,
                                            std::chrono::milliseconds ending_patience) {
  Claim claim;
  const auto found = place_of(identifier);
  if (!found) {
    claim.error = "cannot use the single-instance lock: " + found.error() + ". Set XDG_DATA_HOME to a folder of your own" + kAgain;
    return claim;
  }
  const Place& place = *found;
  // The folder examined is the one the lock is opened in, whatever is put at its name meanwhile.
  platform::Untrusted refused_folder;
  std::unique_ptr<platform::HeldFolder> held =
      platform::hold_trusted_folder(place.folder, platform::FolderUse::Holder, &refused_folder);
  if (!held) {
    claim.error = lock_refused(place, refused_folder);
    return claim;
  }
  const std::string socket = place.socket(*held);
  const std::string launch_id = new_launch_id();
  const std::string stranger = "cannot trust the single-instance lock " + place.lock() +
                               ": the program answering beside it runs as another user; the launch was not handed to it. "
                               "Set XDG_DATA_HOME to a folder of your own" + kAgain;
  platform::Untrusted refusal;
  std::unique_ptr<platform::InstanceLock> lock =
      platform::open_instance_lock((held->short_path() / (place.name + ".lock")).string(), &refusal);
  if (!lock) {
    const Answer answer = hand_over_at(socket, args, cwd, launch_id);
    if (answer == Answer::Taken) {
      claim.outcome = Claim::Outcome::HandedOver;
      return claim;
    }
    claim.error = answer == Answer::Stranger ? stranger : lock_refused(place, refusal, held.get());
    return claim;
  }
  // The holder of the lock is the instance; until it listens, a hand-over fails and is retried.
  auto deadline = std::chrono::steady_clock::now() + patience;
  bool told_ending = false;
  for (;;) {
    if (lock->try_take()) {
      claim.outcome = Claim::Outcome::Instance;
      claim.instance.reset(new SingleInstance(std::move(held), socket, std::move(lock), std::move(on_launch)));
      return claim;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const Answer answer = hand_over_at(socket, args, cwd, launch_id, std::max(left, std::chrono::milliseconds(2000)));
    if (answer == Answer::Taken) break;
    if (answer == Answer::Stranger) {
      claim.error = stranger;
      return claim;
    }
    if (answer == Answer::Ending && !told_ending) {
      told_ending = true;
      log::warn("single-instance: the running instance is ending; this launch starts once it has ended");
      deadline = std::max(deadline, std::chrono::steady_clock::now() + ending_patience);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      log::error("single-instance: the running instance does not answer; this launch ends");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  claim.outcome = Claim::Outcome::HandedOver;
  return claim;
}

SingleInstance::SingleInstance(std::unique_ptr<platform::HeldFolder> folder, std::string socket_path,
                               std::unique_ptr<platform::InstanceLock> lock, OnLaunch on_launch)
    : server_(new QLocalServer(this)), folder_(std::move(folder)), socket_path_(std::move(socket_path)), lock_(std::move(lock)),
      on_launch_(std::move(on_launch)) {
  const QString name = QString::fromStdString(socket_path_);
  QLocalServer::removeServer(name);  // only the lock holder gets here: a socket left by an instance that died
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) log::warn("single-instance: cannot listen on " + socket_path_);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) return;
        auto message = nlohmann::json::parse(socket->readLine().toStdString(), nullptr, false);
        if (!message.is_object() || !message.contains("args") || !message["args"].is_array()) return;
        if (ending_) {
          socket->write("{\"ending\":true}\n");
          return;
        }
        std::vector<std::string> args;
        for (auto& v : message["args"])
          if (v.is_string()) args.push_back(v.get<std::string>());
        const auto cwd = message.contains("cwd") && message["cwd"].is_string() ? message["cwd"].get<std::string>() : "";
        const auto launch = message.contains("launch") && message["launch"].is_string() ? message["launch"].get<std::string>() : "";
        socket->write("{\"taken\":true}\n");
        socket->flush();
        if (!launch.empty()) {
          // Taken once already: the launch tried again because the answer came late.
          if (std::find(taken_.begin(), taken_.end(), launch) != taken_.end()) return;
          taken_.push_back(launch);
          if (taken_.size() > kTakenKept) taken_.pop_front();
        }
        on_launch_(args, cwd);
      });
    }
  });
}

SingleInstance::~SingleInstance() { stop_answering(); }

void SingleInstance::ending() { ending_ = true; }

void SingleInstance::stop_answering() {
  if (server_->isListening()) {
    server_->close();
    QLocalServer::removeServer(QString::fromStdString(socket_path_));
  }
}

}  // namespace veltrane::fw
