// The page-host channel's command table: names, argument checking and dispatch of the host's
// commands. Every text here is the channel's own; the commands' own failures pass through
// unchanged.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app/app_builder.h"
#include "lib/app/startup_prep.h"
#include "lib/base/result.h"
#include "lib/channel/call_args.h"
#include "lib/folders/list_requests.h"
#include "lib/windows/hand_off_waits.h"

namespace pellory {

// Who called: the shell's services and state, and the label of the window whose page called.
struct CommandContext {
  AppHandle& app;
  std::string_view label;
};

// The command answers JSON text (a record, a string or null) or fails with one message text.
using CommandFn = std::function<Result<std::string>(const Args& args, CommandContext& context)>;

class CommandTable {
 public:
  // Registers a command; a name registered twice keeps the later handler.
  void add(std::string name, std::vector<ArgSpec> args, CommandFn fn);
  bool has(std::string_view name) const;

  // Checks `args_json` (the JSON text of the argument object; empty counts as {}) against the
  // command's declaration and runs it. Unknown names and malformed arguments fail with the
  // channel's own text and run nothing.
  Result<std::string> call(std::string_view name, std::string_view args_json,
                           CommandContext& context) const;

  // The same check alone: the command's checked arguments, or the failure call() would give.
  Result<Args> check(std::string_view name, std::string_view args_json) const;

 private:
  struct Command {
    std::vector<ArgSpec> args;
    CommandFn fn;
  };
  std::map<std::string, Command, std::less<>> commands_;
};

// Registers list_images, startup_file and new_window. The last two find Pending and WindowSeq
// in the application's state and fail with the channel's text when it was never registered.
void add_host_commands(CommandTable& table);

// The command handler the start-up registers. list_images is listed on a worker by `lists` and
// answered from there; startup_file waits, once `prep` has begun, until the start-up file is
// known; the other commands are answered at once on the shell's UI thread (window creation has
// to happen there anyway). A window's list_images and new_window of a path are its page's
// decision about a launch handed to it: the launches in `waits` for that path are answered.
CommandHandler host_command_handler(std::shared_ptr<ListRequests> lists,
                                    std::shared_ptr<StartupPrep> prep,
                                    std::shared_ptr<HandOffWaits> waits = nullptr);
// The same with listings on a small pool of its own and no start-up preparation.
CommandHandler host_command_handler();

// The channel's error texts, shared with the shell's own handlers.
std::string unknown_command_text(std::string_view name);
std::string unregistered_state_text(std::string_view type);

}  // namespace pellory
