// normalize_path: the final path (absolute, links resolved), or the path unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "lib/folders/normalize_path.h"
#include "temp_tree.h"

namespace pellory {
namespace {

TEST(NormalizePath, ResolvesLinksDotsAndRepeatedSeparators) {
  testing::TempTree t;
  t.dir("real");
  t.dir("real/sub");
  t.file("real/sub/a.png", "x");
  t.link("real", "to-real");                          // a link to a folder
  t.link("sub/a.png", "real/alias.png");              // a relative link to a file
  t.link("to-real/sub", "chain");                     // a link through a link
  const std::string root = normalize_path(t.root());  // TMPDIR itself may sit behind a link
  const std::string want = root + "/real/sub/a.png";

  const std::string paths[] = {
      t.path("real/sub/a.png"), t.path("to-real/sub/a.png"),       t.path("real/alias.png"),
      t.path("chain/a.png"),    t.path("real/./sub/../sub/a.png"), t.root() + "//real///sub/a.png",
  };
  for (const auto& p : paths) EXPECT_EQ(normalize_path(p), want) << p;
  EXPECT_EQ(normalize_path(t.path("to-real/")), root + "/real");
  EXPECT_EQ(normalize_path("/"), "/");
}

TEST(NormalizePath, RelativePathBecomesAbsolute) {
  testing::TempTree t;
  t.dir("d");
  t.file("d/b.gif");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(t.root().c_str()), 0);
  const std::string got = normalize_path("d/b.gif");
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(got, normalize_path(t.root()) + "/d/b.gif");
}

TEST(NormalizePath, UnresolvablePathComesBackUnchanged) {
  testing::TempTree t;
  t.file("plain.txt");
  t.link("nowhere", "dangling.png");
  const std::string paths[] = {
      "",
      t.path("missing.png"),
      t.path("missing/deeper.png"),
      t.path("plain.txt/x.png"),  // through a file
      t.path("dangling.png"),
      "relative/missing.png",
      "/tmp/caf\xc3\xa9-missing/a.png",
  };
  for (const auto& p : paths) EXPECT_EQ(normalize_path(p), p) << p;
  // Unchanged, but still text the page can take.
  EXPECT_EQ(normalize_path("/tmp/\xff\xfe-missing/a.png"),
            "/tmp/\xef\xbf\xbd\xef\xbf\xbd-missing/a.png");
}

// A final path that is not UTF-8 cannot travel to the page as text: the absolute path as given,
// through its link, still names the file; a relative or non-UTF-8 one gives U+FFFD.
TEST(NormalizePath, FinalPathOutsideUtf8KeepsTheLinkPathGiven) {
  testing::TempTree t;
  t.dir("\xff-real");
  t.file("\xff-real/a.png", "1");
  t.link("\xff-real", "ok");
  const std::string root = normalize_path(t.root());
  const std::string shown = root + "/\xef\xbf\xbd-real";
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {t.path("ok/a.png"), t.path("ok/a.png")},
      {t.path("ok"), t.path("ok")},
      {t.path("\xff-real/a.png"), shown + "/a.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.path), c.want) << c.path;
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(t.root().c_str()), 0);
  const std::string relative = normalize_path("ok/a.png");
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(relative, shown + "/a.png");
}

}  // namespace
}  // namespace pellory
