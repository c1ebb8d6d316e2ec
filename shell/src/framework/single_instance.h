#pragma once
// One running instance per user and application data directory: a later launch hands its
// arguments and working directory to the running one over a local socket, and ends.
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace veltrane::fw {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  using OnLaunch = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

  // True when a running instance took the arguments (this launch should end).
  static bool hand_over(const std::string& identifier, const std::vector<std::string>& args, const std::string& cwd);

  // Becomes the running instance, or hands the arguments to the one that is and answers null.
  // Of launches at the same moment exactly one becomes the instance: it holds a lock for its
  // whole life, and the others hand over to it once it listens. `on_launch` gets every later
  // launch, on this object's thread. A launch that finds the lock held but no instance answering
  // within `patience` ends too (null): it never becomes a second instance.
  static std::unique_ptr<SingleInstance> claim(const std::string& identifier, const std::vector<std::string>& args,
                                               const std::string& cwd, OnLaunch on_launch,
                                               std::chrono::milliseconds patience = std::chrono::seconds(10));
  ~SingleInstance() override;
  // Stops answering later launches and lets go of the lock (before a restart starts the new instance).
  void release();

 private:
  SingleInstance(QString name, int lock_fd, OnLaunch on_launch);
  QLocalServer* server_;
  QString name_;
  int lock_fd_;
  OnLaunch on_launch_;
};

}  // namespace veltrane::fw
