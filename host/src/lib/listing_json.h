// The wire form of a Listing: one JSON object, members in a fixed order.
#pragma once

#include <string>

#include "lib/listing_types.h"

namespace pellory {

// {"dir":…,"parent":…|null,"folders":[{"name","path"}…],"entries":[{"name","path","size",
// "remote"}…]} with every member present and ordinary JSON escaping.
std::string listing_json(const Listing& listing);

}  // namespace pellory
