// The start-up routine's view of the desktop shell: the host registers its parts here in a fixed
// order, then builds and runs the application. The GTK shell implements it; tests use a fake.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "lib/app/app_context.h"
#include "lib/app/app_state.h"
#include "lib/base/result.h"
#include "lib/windows/hand_off_waits.h"
#include "lib/windows/window_ops.h"

namespace pellory {

// What the shell hands to the host's handlers: its window services and the typed state.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual WindowOps& windows() = 0;
  virtual AppState& state() = 0;
};

// A later start of the program: its whole argument list (program path first) and its working
// directory. Runs on the event loop's thread. The later process ends once `answer` is called
// (a refusal: its text on the process's standard error and a failing exit status), or when the
// shell stops waiting for it.
using SecondLaunchHandler = std::function<void(AppHandle& app, const std::vector<std::string>& argv,
                                               const std::string& cwd, LaunchAnswer answer)>;

// Runs once on the event loop's thread, after the configured windows exist and before any page
// request is served. Gets this process's own argument list and working directory.
using SetupStep = std::function<void(AppHandle& app, const std::vector<std::string>& argv,
                                     const std::string& cwd)>;

// One page command: the calling window's label, the command name and its argument object as
// JSON text. The reply is the answer as JSON text, or the failure text; it may be called later
// (from another thread too: the shell brings it back to its UI thread).
struct CommandCall {
  std::string label;
  std::string name;
  std::string args_json;
};
using CommandReply = std::function<void(Result<std::string> answer)>;
using CommandHandler =
    std::function<void(AppHandle& app, const CommandCall& call, CommandReply reply)>;

// This process's own command line and working directory.
struct Launch {
  std::vector<std::string> argv;
  std::string cwd;
};

class AppBuilder {
 public:
  virtual ~AppBuilder() = default;

  // The shell's name, as it appears in its own failure messages.
  virtual std::string_view shell_name() const = 0;

  virtual void single_instance(SecondLaunchHandler handler) = 0;
  virtual void file_dialog() = 0;
  virtual void manage(std::type_index type, std::shared_ptr<void> state) = 0;
  virtual void commands(CommandHandler handler) = 0;
  virtual void setup(SetupStep step) = 0;

  // Builds the application from the registered parts. A second launch ends inside run().
  virtual Result<void> build(AppContext context) = 0;
  // Runs the event loop: creates the configured windows, runs the setup step, then serves
  // events until the loop ends. Returns the loop's exit code.
  virtual int run() = 0;

  // After build(): this process's own launch when it is the program's first instance (it will
  // show the windows); nullopt when it only hands its launch to a running instance, or when the
  // shell cannot tell before run().
  virtual std::optional<Launch> own_launch() const { return std::nullopt; }

  // What starts decoding the start-up image (by path, from any thread) while the window and the
  // page are made; empty when the shell cannot, or hands its launch to a running instance.
  // Usable from the early step on.
  virtual std::function<void(const std::string& path)> image_preparer() const { return {}; }
  // What starts decoding the start-up image's next in its folder, after the start-up image;
  // empty as image_preparer() is.
  virtual std::function<void(const std::string& path)> next_image_preparer() const { return {}; }

  // Runs inside build() with this process's own launch, once image_preparer() works and the
  // shell knows this process is the program's first instance (from the session bus, or sooner
  // from a lock no other instance holds); never in a launch that a running instance takes.
  using EarlyStep = std::function<void(const Launch& launch)>;
  virtual void early_step(EarlyStep step) { (void)step; }

  template <typename T>
  void manage(std::shared_ptr<T> state) {
    manage(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(state)));
  }
};

}  // namespace pellory
