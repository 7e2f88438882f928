// The name a web page reads in a key event's `key` for a GDK key press, for the keys the host
// may have to recognise before its page is up. Only a translation, as the web view makes it: what
// a key does stays the page's business.
#pragma once

#include <gdk/gdk.h>

#include <string>

namespace pellory::shell {

// The DOM key name of `event`, or "" when a modifier is held (the page decides on those) or the
// key is not one of the navigation keys or a character.
std::string plain_dom_key(const GdkEventKey& event);

}  // namespace pellory::shell
