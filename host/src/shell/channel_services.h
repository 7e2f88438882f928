// The shell's half of the page services (the table lives in lib/channel/shell_services.h): the
// ServiceHost of one page channel — its event subscriptions, the file dialog, what it shows,
// its window's full-screen changes, the UI thread's timer — and the call that runs a service.
#pragma once

#include <memory>
#include <string_view>

#include "shell/channel.h"

namespace pellory::shell {

// Runs the service `name` (already permitted) for the page of `channel`; `args_json` is the
// JSON text of its argument object.
void run_service(PageChannel& channel, std::string_view name, std::string_view args_json,
                 const std::shared_ptr<Reply>& reply);

}  // namespace pellory::shell
