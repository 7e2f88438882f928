// The keys the host may act on as "next" before the page is up, read from the page's key map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/app/embedded_page.h"
#include "lib/app/page_resources.h"
#include "lib/windows/page_step_keys.h"

namespace pellory {
namespace {

using Keys = std::vector<std::string>;

TEST(PageStepKeys, OnlyTheEntriesBoundToNextItself) {
  struct Case {
    const char* script;
    Keys keys;
  };
  const Case cases[] = {
      {"const KEYS = new Map([\n  ['ArrowLeft', prev],\n  ['ArrowRight', next],\n  [' ', next],\n"
       "  ['End', last],\n]);",
       {"ArrowRight", " "}},
      // Spacing and double quotes; a handler that calls next, or is named like it, is not next.
      {"new Map([[ \"PageDown\" ,next ],['n', () => next()],['x', nextPage],['y', next2]]);",
       {"PageDown"}},
      // Escaped quotes are read as the page reads them.
      {"new Map([['\\'', next], ['\\\\', next]]);", {"'", "\\"}},
      // Entries after the map are not the map's.
      {"new Map([['a', next]]);\nconst other = [['b', next]];", {"a"}},
      // Nothing the host can be sure of.
      {"const KEYS = { ArrowRight: next };", {}},
      {"new Map([['ArrowRight', next]", {}},
      {"new Map([['unterminated, next]]);", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(next_step_keys(c.script), c.keys) << c.script;
}

// The page as shipped: a key map rewritten another way must fail here, not leave the host
// stepping on keys the page does not, or on none.
TEST(PageStepKeys, TheShippedKeyMap) {
  const PageResponse script = PageResources(shipped_page()).serve("/keys.js", "");
  ASSERT_EQ(script.status, 200);
  EXPECT_EQ(next_step_keys(script.body), (Keys{"ArrowRight", "PageDown", " "}));
}

}  // namespace
}  // namespace pellory
