// The shell as the host core sees it, in memory: an AppHandle over a FakeWindowOps, and an
// AppBuilder that records what start-up registers and keeps the handlers, so a test can run
// them as the shell would once its loop runs. For the tests of commands and start-up, and for
// the command fuzzer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "fake_window_ops.h"
#include "lib/app/app_builder.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_seq.h"

namespace pellory::testing {

class FakeApp : public AppHandle {
 public:
  // Host: the state start-up registers (Pending, WindowSeq). None: nothing, as before start-up
  // or for a builder that registers the state itself.
  enum class State { Host, None };

  explicit FakeApp(State state = State::Host) {
    if (state == State::Host) {
      app_state.put(typeid(Pending), std::make_shared<Pending>());
      app_state.put(typeid(WindowSeq), std::make_shared<WindowSeq>());
    }
  }

  WindowOps& windows() override { return ops; }
  AppState& state() override { return app_state; }

  FakeWindowOps ops;
  AppState app_state;
};

// Registrations go to `log` in order ("manage Pending" names the state's type); the handlers are
// kept. build() keeps the context and answers build_result; run() calls during_run and answers
// exit_code.
class FakeBuilder : public AppBuilder, public FakeApp {
 public:
  FakeBuilder() : FakeApp(State::None) {}

  std::vector<std::string> log;
  SecondLaunchHandler second_launch;
  SetupStep setup_step;
  CommandHandler command_handler;
  std::optional<AppContext> built;
  Result<void> build_result;
  int exit_code = 0;
  std::optional<Launch> launch;  // what own_launch() answers
  std::function<void()> during_run;

  std::string_view shell_name() const override { return "fakeshell"; }
  void single_instance(SecondLaunchHandler h) override {
    log.push_back("single_instance");
    second_launch = std::move(h);
  }
  void file_dialog() override { log.push_back("file_dialog"); }
  void manage(std::type_index type, std::shared_ptr<void> state) override {
    log.push_back(type == typeid(Pending)     ? "manage Pending"
                  : type == typeid(WindowSeq) ? "manage WindowSeq"
                                              : "manage other");
    app_state.put(type, std::move(state));
  }
  using AppBuilder::manage;
  void commands(CommandHandler h) override {
    log.push_back("commands");
    command_handler = std::move(h);
  }
  void setup(SetupStep s) override {
    log.push_back("setup");
    setup_step = std::move(s);
  }
  Result<void> build(AppContext context) override {
    log.push_back("build");
    built = std::move(context);
    // As the shell does: the early step once images can be prepared, with this launch.
    if (early && launch) {
      building = true;
      early(*launch);
      building = false;
    }
    return build_result;
  }
  std::optional<Launch> own_launch() const override { return launch; }
  void early_step(EarlyStep step) override { early = std::move(step); }
  // Records each path it is given, and whether that was during build(); the start-up
  // preparation calls it from a worker too.
  std::function<void(const std::string& path)> image_preparer() const override {
    return [this](const std::string& path) {
      std::lock_guard lock(prepared_mutex);
      prepared.emplace_back(path, building.load());
    };
  }
  EarlyStep early;
  std::atomic<bool> building{false};
  mutable std::mutex prepared_mutex;
  mutable std::vector<std::pair<std::string, bool>> prepared;
  int run() override {
    log.push_back("run");
    if (during_run) during_run();
    return exit_code;
  }
};

}  // namespace pellory::testing
