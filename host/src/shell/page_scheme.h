// The page scheme: "pellory://app/<resource>" answers the embedded page resources.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/shell_context.h"

namespace pellory::shell {

void register_page_scheme(WebKitWebContext* web_context, ShellContext& shell);

}  // namespace pellory::shell
