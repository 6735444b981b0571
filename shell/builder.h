// The application builder: managed state, facilities initialised in the order added, the
// command handler, the setup hook and window-event hooks. build() makes the application;
// run() hands the main thread to the event loop and never returns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/app_context.h"
#include "shell/invoke.h"
#include "shell/result.h"

namespace shell {

// Handles a page call whose name does not begin with "plugin:". Yields false when the name is
// not one of the handler's, leaving the call untouched; the shell then rejects it with
// "Command NAME not found".
using InvokeHandler = std::function<bool(Invoke&)>;
using SetupHook = std::function<Status(App&)>;
using WindowEventHook = std::function<void(Window&, const WindowEvent&)>;
using RunEventHook = std::function<void(App&, const RunEvent&)>;
using SecondInstanceCallback =
    std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

// A platform facility, initialised when the application is built.
class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string name() const = 0;
};

std::unique_ptr<Facility> single_instance_facility(SecondInstanceCallback on_second_instance);
std::unique_ptr<Facility> deep_link_facility();
std::unique_ptr<Facility> opener_facility();

class RunningApp {
 public:
  virtual ~RunningApp() = default;
  [[noreturn]] virtual void run(RunEventHook on_run_event) = 0;
};

class Builder {
 public:
  // The shell's defaults, including its per-process key for page calls.
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;

  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    state_->manage<T>(std::move(value));
    return *this;
  }
  Builder& plugin(std::unique_ptr<Facility> facility);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHook hook);

  // Initialises the facilities in order; the first that fails fails the build. A later
  // launch hands its arguments to the running instance and ends the process here with status
  // 0 when that instance took them; when it did not, the launch goes on as the first instance
  // if the name is free by then, and the build fails otherwise.
  Result<std::unique_ptr<RunningApp>> build(AppContext context);

 private:
  struct Parts;
  std::shared_ptr<StateStore> state_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace shell
