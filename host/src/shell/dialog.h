// The file-open dialog service: one file, no folders, named filters whose extensions match
// without regard to case. Answers the picked path, or null when the user cancels.
#pragma once

#include <rapidjson/document.h>

#include "lib/channel/shell_services.h"
#include "shell/channel.h"

namespace pellory::shell {

void open_file_dialog(PageChannel& channel, const rapidjson::Value& options, ServiceReply reply);

}  // namespace pellory::shell
