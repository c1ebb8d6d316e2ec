#pragma once
// One running instance per user and application data directory: a later launch hands its
// arguments and working directory to the running one over a local socket, and ends.
#include <QObject>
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

  // Becomes the running instance; `on_launch` gets every later launch, on this object's thread.
  SingleInstance(const std::string& identifier, OnLaunch on_launch, QObject* parent = nullptr);
  // Stops answering later launches (before a restart starts the new instance).
  void release();

 private:
  QLocalServer* server_;
  QString name_;
  OnLaunch on_launch_;
};

}  // namespace veltrane::fw
