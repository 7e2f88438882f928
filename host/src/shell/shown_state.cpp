#include "shell/shown_state.h"

#include <utility>

#include "fs/fs.h"
#include "lib/folders/folder_changes.h"
#include "shell/events.h"

namespace pellory::shell {

namespace {

constexpr const char* kStateKey = "pellory-shown-state";

}  // namespace

ShownState& shown_state(WebKitWebView* view) {
  auto* state = static_cast<ShownState*>(g_object_get_data(G_OBJECT(view), kStateKey));
  if (state != nullptr) return *state;
  auto owned = std::make_unique<ShownState>();
  state = owned.get();
  g_object_set_data_full(G_OBJECT(view), kStateKey, owned.release(), [](gpointer data) {
    std::unique_ptr<ShownState>(static_cast<ShownState*>(data));
  });
  return *state;
}

void set_shown(WebKitWebView* view, const std::optional<std::string>& dir,
               const std::optional<std::string>& image, std::optional<std::int64_t> listed_stamp) {
  ShownState& state = shown_state(view);
  state.crashes.shown(image.value_or(std::string()), CrashClock::now());

  if (!dir || dir->empty()) {
    state.watch.reset();
    return;
  }
  if (state.watch && state.watch->dir() == *dir) return;
  // The old watch goes first: one watch per window.
  state.watch.reset();
  state.watch = std::make_unique<FolderWatch>(
      *dir, [view](const std::string& watched,
                   const std::vector<std::pair<std::string, std::string>>& renamed) {
        // A page that does not listen (yet) simply misses it; its next listing is current anyway.
        (void)deliver_event(view, kFolderChangedEvent, folder_changed_json(watched, renamed));
      });
  // Read once the monitor runs: a change before this moved the token, a change after it reaches
  // the monitor. A folder that cannot be read now is the watch's to report.
  if (listed_stamp && state.watch->watching()) {
    const std::optional<std::int64_t> now = fs::folder_stamp(*dir);
    if (now && *now != *listed_stamp) state.watch->changed_unseen();
  }
}

bool load_refused(WebKitWebView* view, std::string_view path) {
  auto* state = static_cast<ShownState*>(g_object_get_data(G_OBJECT(view), kStateKey));
  return state != nullptr && state->crashes.refused(path);
}

}  // namespace pellory::shell
