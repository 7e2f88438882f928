// The page-interface scripts as compiled in from bridge.js, bridge_world.js and
// bridge_dialogs.js (see bridge.cmake).
#pragma once

namespace pellory::shell {

// window.pellory, in the page's own world.
extern const char* const kBridgePage;
// The channel's end in its own script world: the only script that can reach the host.
extern const char* const kBridgeWorld;
// alert and confirm as the file-dialog facility leaves them: nothing shown, refused.
extern const char* const kBridgeDialogs;

}  // namespace pellory::shell
