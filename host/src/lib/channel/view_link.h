// Linked windows: what one window's page tells the others when its view changes, checked and
// rewritten by the host so that a page can only ever send these few numbers, tagged with its own
// window's label. The others follow relative to their own image; none waits for another.
#pragma once

#include <string>
#include <string_view>

#include "lib/base/result.h"

namespace pellory {

// The event the linked pages listen for.
inline constexpr std::string_view kViewLinkEvent = "view-link";

// From the argument object of link.send (JSON text) and the sender's label, the payload of the
// event: {"from":label,"kind":k, ...} with only the members of its kind, as numbers or true/false.
//   zoom, pan, actual (1:1): ax, ay (the anchor in the stage, 0..1), px, py (the image point
//                under it, 0..1 of the image), rel (scale over the fitting scale), scale; all
//                finite, the two scales above zero
//   fit:         nothing more
//   step:        by, a whole number from -1000 to 1000, not zero
//   link:        on, true or false
// and, for each kind, an optional "sent" (milliseconds since 1970, the sender's clock) that is
// passed on for timing. Fails with the channel's text for anything else.
Result<std::string> view_link_payload(std::string_view args_json, std::string_view from);

}  // namespace pellory
