// Files dragged from the desktop onto a web view reach its page as the drag-and-drop event
// (kDragDropEvent) instead of the document's own drop events: "enter" and "drop" with the
// paths, "over" while they move, "leave" when they go without a drop. Positions are physical.
#pragma once

#include "shell/channel.h"

namespace pellory::shell {

void install_drag_drop(PageChannel& channel);

}  // namespace pellory::shell
