// The host's start-up: registers the host's parts with the shell in their fixed order, builds the
// application context on a short-lived thread with a big stack, builds the application and runs
// its event loop. Failures before the loop runs are fatal: a message on stderr and an abort.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lib/app/app_builder.h"
#include "lib/app/app_context.h"
#include "lib/app/page_resources.h"
#include "lib/app/startup_prep.h"
#include "lib/base/result.h"
#include "lib/folders/list_requests.h"

namespace pellory {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Steps 1 to 5: single instance, file dialog, Pending, WindowSeq, commands, setup step.
// list_images runs through `lists`; once `prep` has begun, the setup step and startup_file take
// the start-up file from it.
void register_parts(AppBuilder& builder, std::shared_ptr<ListRequests> lists,
                    std::shared_ptr<StartupPrep> prep);
// The same with listings on a pool of their own and no start-up preparation.
void register_parts(AppBuilder& builder);

// Identity, main window, policy, permission set and the given page resources.
AppContext make_context(std::span<const EmbeddedResource> page);

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it. Fails, with the
// system's reason, when the thread cannot be made.
Result<void> run_on_thread(std::size_t stack_bytes, const std::function<void()>& work);

// Writes `message` and a newline to stderr and ends the process abnormally.
[[noreturn]] void fatal(std::string_view message);

// The whole start-up. Returns the event loop's exit code. `context_stack` is the stack of the
// thread that builds the context.
int start(AppBuilder& builder, std::span<const EmbeddedResource> page,
          std::size_t context_stack = kContextStackBytes);

}  // namespace pellory
