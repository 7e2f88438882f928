// The page scheme's answers: the resources built into the executable decompress to the page's
// own files, with their media type and the security policy; every other path answers 404.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "lib/app_config.h"
#include "lib/embedded_page.h"
#include "lib/page_resources.h"

namespace pellory {
namespace {

// From the build, not from __FILE__: a compiler cache with a base folder makes that relative.
const std::filesystem::path kPageDir = PELLORY_PAGE_DIR;

constexpr std::string_view kCsp =
    "default-src 'self'; img-src 'self' pellory-file: blob: data:; "
    "connect-src 'self' pellory-file:; style-src 'self' 'unsafe-inline'; script-src 'self'";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> headers_of(const PageResponse& r) {
  std::map<std::string, std::string> h;
  for (const auto& [name, value] : r.headers) h[name] = value;
  return h;
}

TEST(PageResources, ThePolicyIsTheOneThePageIsServedWith) {
  EXPECT_EQ(config::content_security_policy(), kCsp);
}

TEST(PageResources, EachResourceDecompressesToThePagesFileWithItsMediaType) {
  struct Case {
    const char* name;
    const char* media_type;
    const char* content_type;
  };
  const PageResources page(shipped_page());
  ASSERT_EQ(page.table().size(), 12u) << "all twelve page files are built in";
  for (const Case& c :
       {Case{"index.html", "text/html", "text/html; charset=utf-8"},
        Case{"style.css", "text/css", "text/css; charset=utf-8"},
        Case{"main.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"i18n.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"image-source.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"preload.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"virtual-list.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"thumb-loader.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"follow-folder.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"report-shown.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"stage-ready.js", "text/javascript", "text/javascript; charset=utf-8"},
        Case{"app-icon.png", "image/png", "image/png"}}) {
    SCOPED_TRACE(c.name);
    const std::string source = read_file(kPageDir / c.name);
    ASSERT_FALSE(source.empty());
    PageResponse r = page.serve(std::string("/") + c.name, config::content_security_policy());
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == source) << "body differs from src/" << c.name;
    EXPECT_EQ(r.media_type, c.media_type);
    auto h = headers_of(r);
    EXPECT_EQ(h["Content-Type"], c.content_type);
    EXPECT_EQ(h["Content-Security-Policy"], kCsp);
  }
}

TEST(PageResources, ResourcesAreStoredCompressed) {
  std::size_t stored = 0, served = 0;
  for (const EmbeddedResource& r : shipped_page()) {
    stored += r.brotli.size();
    served += r.size;
  }
  EXPECT_LT(stored, served / 2);
}

TEST(PageResources, AnythingElseAnswers404WithThePolicyAndNoBody) {
  const PageResources page(shipped_page());
  for (const char* path :
       {"/", "", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/sub/index.html",
        "/../index.html", "/./index.html", "/a/../index.html", "/index.html/..", "/..", "..",
        "/..%2findex.html", "/favicon.ico", "/main.js.map", "//index.html"}) {
    SCOPED_TRACE(path);
    PageResponse r = page.serve(path, kCsp);
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(r.body.empty());
    EXPECT_TRUE(r.media_type.empty());
    auto h = headers_of(r);
    EXPECT_EQ(h.count("Content-Type"), 0u);
    EXPECT_EQ(h["Content-Security-Policy"], kCsp);
  }
}

TEST(PageResources, ADotDotNameIsRefusedEvenWhenTheTableHasIt) {
  const EmbeddedResource real = shipped_page()[0];
  const EmbeddedResource table[] = {{"/../secret.html", real.size, real.brotli}};
  EXPECT_EQ(PageResources(table).serve("/../secret.html", kCsp).status, 404);
}

TEST(PageResources, ADamagedResourceAnswers404InsteadOfPartOfIt) {
  const EmbeddedResource real = shipped_page()[0];
  static const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
  const EmbeddedResource table[] = {
      {"/wrong-size.html", real.size + 1, real.brotli},
      {"/garbage.html", 10, garbage},
      {"/truncated.html", real.size, real.brotli.first(real.brotli.size() / 2)},
  };
  const PageResources page(table);
  for (const char* path : {"/wrong-size.html", "/garbage.html", "/truncated.html"}) {
    EXPECT_EQ(page.serve(path, kCsp).status, 404) << path;
  }
}

TEST(PageResources, EachResourceIsDecompressedOnceForEveryWindowAndCopy) {
  const PageResources page(shipped_page());
  const PageResources copy = page;  // the context each window's scheme reads
  EXPECT_EQ(page.decompressed(), 0u);
  const std::string first = page.serve("/main.js", kCsp).body;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.serve("/main.js", kCsp).body, first);
    EXPECT_EQ(page.serve("/style.css", kCsp).status, 200);
  }
  EXPECT_EQ(page.decompressed(), 2u);
  EXPECT_EQ(copy.decompressed(), 2u);
  EXPECT_EQ(first, read_file(kPageDir / "main.js"));
  // A damaged one is not taken for done: it answers 404 every time.
  const EmbeddedResource real = shipped_page()[0];
  const EmbeddedResource table[] = {
      {"/truncated.html", real.size, real.brotli.first(real.brotli.size() / 2)}};
  const PageResources damaged(table);
  EXPECT_EQ(damaged.serve("/truncated.html", kCsp).status, 404);
  EXPECT_EQ(damaged.serve("/truncated.html", kCsp).status, 404);
  EXPECT_EQ(damaged.decompressed(), 0u);
}

TEST(PageResources, MediaTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  for (const Case& c : {Case{"/index.html", "text/html"}, Case{"/style.css", "text/css"},
                        Case{"/main.js", "text/javascript"}, Case{"/app-icon.png", "image/png"},
                        Case{"/main.mjs", ""}, Case{"/notes.txt", ""}, Case{"/index", ""}}) {
    EXPECT_EQ(media_type_of(c.path), c.type) << c.path;
  }
}

}  // namespace
}  // namespace pellory
