// The shell services a page may call once the permission set has let the call through:
// window title and full screen, the file-open dialog, the application version, events.
#pragma once

#include <memory>
#include <string_view>

#include "shell/channel.h"

namespace pellory::shell {

// `args_json` is the JSON text of the service's argument object.
void run_service(PageChannel& channel, std::string_view name, std::string_view args_json,
                 const std::shared_ptr<Reply>& reply);

}  // namespace pellory::shell
