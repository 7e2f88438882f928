// The drag-and-drop state of one web view, kept by its channel and used by dnd.cpp.
#pragma once

#include <glib.h>

namespace pellory::shell {

struct DragState {
  bool inside = false;     // files are over the view (enter was seen)
  bool dropping = false;   // a drop waits for its data
  int requests = 0;        // our own data requests still unanswered
  int x = 0, y = 0;        // last pointer position, logical pixels
  guint leave_source = 0;  // pending "leave", cancelled when a drop follows
};

}  // namespace pellory::shell
