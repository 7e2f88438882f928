// The order the page lists names in: natural (digit runs by value), letters without regard to
// case, punctuation and symbols before digits before letters, as the page's collator does
// (Intl.Collator with numeric ordering and base sensitivity, the root collation of Unicode).
// The host sends listings in this order so that the page only has to check it.
#pragma once

#include <string_view>

namespace pellory {

// Negative, zero or positive as `a` comes before, with or after `b`. Exact for ASCII names;
// other characters come after every ASCII letter in code point order, where the collator would
// interleave them (é beside e): for such names the page finds the order off and sorts itself.
int natural_compare(std::string_view a, std::string_view b);

}  // namespace pellory
