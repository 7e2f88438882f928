// The start-up picture drawn by the host over the first window's web view, where the page will
// show it, from the moment the window is up and the decode started ahead is done until the page
// has painted its own: the page needs about a second more to start than the host.
#pragma once

#include <webkit2/webkit2.h>

#include "lib/app_context.h"

namespace pellory::shell {

// Offers `view`, in its window, the start-up picture: drawn once the view has its size and the
// picture is ready, never for a page whose style sheet does not give the stage's frame. It goes
// when the page says its stage is ready (end_start_picture), on a key, button, scroll or touch,
// when the view changes size or the window its full-screen state, when the page fails or its
// process ends, and a few seconds after it showed whatever happens. A view made with
// PageLoad::Later starts loading its page once the picture is on screen or gone (1.5 s at most).
void offer_start_picture(WebKitWebView* view, const AppContext& app);

// Takes the picture away for good (`why` goes to the request log); nothing when there is none.
void end_start_picture(WebKitWebView* view, const char* why);

}  // namespace pellory::shell
