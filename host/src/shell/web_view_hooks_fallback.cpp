// Link-time stand-ins for the page services, used only while their real implementation is not
// in the program: they are weak, so the channel's own definitions replace them. Without them a
// page gets no page interface (it runs as in a plain browser) and events cannot be delivered.
#include "shell/web_view_hooks.h"

namespace pellory::shell {

__attribute__((weak)) void register_schemes(WebKitWebContext*, ShellContext&) {}

__attribute__((weak)) void install_page_services(WebKitWebView*, WebKitUserContentManager*,
                                                 const std::string&, ShellContext&) {}

__attribute__((weak)) Result<void> deliver_event(WebKitWebView*, std::string_view,
                                                 std::string_view) {
  return Error{"events cannot be delivered: the page channel is not in this program"};
}

}  // namespace pellory::shell
