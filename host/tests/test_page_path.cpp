// The path the page is sent for a file the user named: resolved like the listing's entries, and
// never a text the channel cannot carry.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fs/fs.h"
#include "lib/channel/page_path.h"
#include "temp_tree.h"

namespace pellory {
namespace {

TEST(PagePath, ResolvesLinksAndFallsBackToTheFolderForNamesThatAreNotUtf8) {
  testing::TempTree t;
  const std::string root = fs::final_path(t.root());
  t.dir("real");
  t.file("real/a.png", "1");
  t.file("real/\xff.png", "1");
  t.link(t.path("real"), "link");
  t.link("real/a.png", "a-link.png");
  t.dir("\xfe-real");
  t.file("\xfe-real/b.png", "1");
  t.link(t.path("\xfe-real"), "ok");
  struct Case {
    const char* what;
    std::string path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a plain file", t.path("real/a.png"), root + "/real/a.png"},
      // The listing of the folder names its entries by their final paths; a dropped or picked
      // path through a linked folder must read the same, or the page shows the first image.
      {"through a linked folder", t.path("link/a.png"), root + "/real/a.png"},
      {"a link to the file", t.path("a-link.png"), root + "/real/a.png"},
      {"dots", t.path("real/../link/./a.png"), root + "/real/a.png"},
      {"a linked folder itself", t.path("link"), root + "/real"},
      {"missing: as given", t.path("link/gone.png"), t.path("link/gone.png")},
      {"a name that is not UTF-8: its folder", t.path("link/\xff.png"), root + "/real"},
      {"a folder that is not UTF-8 through a link that is", t.path("ok/b.png"), t.path("ok/b.png")},
      {"nothing UTF-8 at all", t.path("\xfe-real/b.png"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(page_path(c.path), c.expected);
  }
}

}  // namespace
}  // namespace pellory
