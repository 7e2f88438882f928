// What a window's page shows, as the page reports it (the service window.setShown): the image,
// remembered so that a page whose web process died comes back on it, and the folder, watched so
// that the page hears of changes on disk ("folder-changed"). Kept in memory only, per web view,
// and dropped with it. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app/crash_guard.h"
#include "shell/folder_watch.h"

namespace pellory::shell {

// The event the page receives when its folder changed; payload: folder_changed_json.
inline constexpr std::string_view kFolderChangedEvent = "folder-changed";

struct ShownState {
  CrashGuard crashes;
  std::unique_ptr<FolderWatch> watch;
};

// The state of `view`, made on first use and freed with the view.
ShownState& shown_state(WebKitWebView* view);

// The page now shows `image` (none: nothing) of the folder `dir` (none: no folder). The watch
// moves with the folder. `listed_stamp`, the folder's token when the page's listing of it began:
// a watch that starts on a folder whose token moved since then reports a change at once, as the
// page's listing may have missed it.
void set_shown(WebKitWebView* view, const std::optional<std::string>& dir,
               const std::optional<std::string>& image,
               std::optional<std::int64_t> listed_stamp = std::nullopt);

// Whether `view` must not load `path`: it took the view's web process down twice in a row.
bool load_refused(WebKitWebView* view, std::string_view path);

}  // namespace pellory::shell
