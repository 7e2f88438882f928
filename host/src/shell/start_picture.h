// The start-up picture drawn by the host in the first window, where the page will show it, from
// the moment the window is up and the decode started ahead is done until the page has painted
// its own: the page needs about a second more to start than the host.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "images/decode_ahead.h"
#include "lib/app/app_context.h"

namespace pellory::shell {

// Offers `target` the start-up picture: the start-up window's web view, or the window itself
// before its web view exists. Drawn once the target has its size and the picture is ready,
// never for a page whose style sheet does not give the stage's frame. When the target changes
// size it is fitted again, as the page fits its own. It goes when the page says its stage is
// ready (end_start_picture), when the window changes its full-screen state, when the page fails
// or its process ends, and a few seconds after it showed whatever happens. `then` runs once, when
// the picture is on screen or gone (1.5 s at most): what waits for it (the page, the web view) goes
// on. The pixels come from `ahead`, which outlives the window.
void offer_start_picture(GtkWidget* target, const AppContext& app, images::DecodeAhead& ahead,
                         std::function<void()> then);

// The picture offered in the window `from` moves to the web view `to` just put in it: when it is
// up, pixels and place kept, so that the view's first frame shows it again; else still to come,
// now in the view. False when there is none (it ended, or was never offered).
bool move_start_picture(GtkWidget* from, WebKitWebView* to);

// A key (its DOM name) pressed in `window` before its page is up: when the page binds it to the
// step to the next image and the start-up photo is on screen, the picture becomes the next
// image's, once decoded ahead; the key itself still goes to the page, which shows the same image.
// The page's picture then takes its place as usual. False when it does nothing.
bool step_start_picture(GtkWidget* window, std::string_view key);

// Takes the picture away for good (`why` goes to the request log); nothing when there is none.
void end_start_picture(WebKitWebView* view, const char* why);

}  // namespace pellory::shell
