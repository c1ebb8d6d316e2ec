#pragma once
// One running instance per application data directory: a later launch hands its arguments and
// working directory to the running one over a local socket, and ends. The lock and the socket lie
// beside the data directory, found alike by every launch on it whatever else its environment holds;
// the socket is reached through the folder held open, never through a shared folder.
#include <QObject>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/instance_lock.h"

class QLocalServer;

namespace veltrane::fw {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  using OnLaunch = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

  // What a running instance said to a launch's arguments. Stranger: what answers on the socket runs
  // as another user, and was told nothing.
  enum class Answer { None, Taken, Ending, Stranger };
  static Answer hand_over(const std::string& identifier, const std::vector<std::string>& args, const std::string& cwd);

  struct Claim {
    enum class Outcome { Instance, HandedOver, Failed };
    Outcome outcome = Outcome::Failed;
    std::unique_ptr<SingleInstance> instance;  // Instance
    std::string error;                         // Failed: the path, why, and what to change
  };
  // Becomes the running instance, or hands the arguments to the one that is. Of launches at the
  // same moment exactly one becomes the instance: it holds a lock for its whole life, and the
  // others hand over to it once it listens. `on_launch` gets every later launch, on this object's
  // thread. A launch that finds the lock held but no instance answering within `patience` ends
  // (HandedOver): it never becomes a second instance. A launch that finds the instance ending
  // waits for its end (up to `ending_patience`) and then becomes the instance with its own
  // arguments. A lock that cannot be opened fails (after handing over, when an instance answers):
  // never an instance without the lock. Only this user is trusted: a folder, a lock or an instance
  // that another user holds or could reach fails the claim with the reason, and nothing is sent. A
  // failure names the path and what the user can change; nothing at the lock's name is removed.
  static Claim claim(const std::string& identifier, const std::vector<std::string>& args, const std::string& cwd,
                     OnLaunch on_launch, std::chrono::milliseconds patience = std::chrono::seconds(10),
                     std::chrono::milliseconds ending_patience = std::chrono::seconds(60));
  ~SingleInstance() override;

  // The program has begun to end: later launches are told to wait for its end, then start.
  void ending();
  // Stops answering later launches; they wait for the lock.
  void stop_answering();
  // The lock, for the caller to hold until the program has fully ended; null once taken.
  std::unique_ptr<platform::InstanceLock> take_lock() { return std::move(lock_); }

 private:
  SingleInstance(std::unique_ptr<platform::HeldFolder> folder, std::string socket_path,
                 std::unique_ptr<platform::InstanceLock> lock, OnLaunch on_launch);
  QLocalServer* server_;
  // The folder of the lock and the socket, held while the socket is reached through it.
  std::unique_ptr<platform::HeldFolder> folder_;
  std::string socket_path_;
  std::unique_ptr<platform::InstanceLock> lock_;
  OnLaunch on_launch_;
  bool ending_ = false;
  // The launches taken last, by the name each sends with its attempts.
  static constexpr std::size_t kTakenKept = 64;
  std::deque<std::string> taken_;
};

}  // namespace veltrane::fw
