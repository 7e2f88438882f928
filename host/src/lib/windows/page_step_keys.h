// The keys the page binds to its step to the next image, read from the page's own key map. The
// host acts on such a key only while the page is not up yet (it shows the next picture it has
// decoded ahead, and the key still goes to the page): reading the map the page runs keeps the
// two from ever disagreeing, as the stage's frame is read from the page's style sheet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellory {

// The DOM key names ("ArrowRight", " ") of the entries `['name', next]` of the map in the page's
// key script; empty when it has none the host can be sure of.
std::vector<std::string> next_step_keys(std::string_view key_script);

}  // namespace pellory
