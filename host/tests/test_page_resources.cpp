// The page scheme's answers: the resources built into the executable decompress to the page's
// own files, with their media type and the security policy; every other path answers 404.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "lib/app/app_config.h"
#include "lib/app/embedded_page.h"
#include "lib/app/page_resources.h"

namespace pellory {
namespace {

// From the build, not from __FILE__: a compiler cache with a base folder makes that relative.
const std::filesystem::path kPageDir = PELLORY_PAGE_DIR;

// Written out here in full, so a change in config::content_security_policy() fails the first test
// below until this text changes with it. The two literals join into one string, so the space after
// the semicolon closing the first is part of the value compared.
constexpr std::string_view kCsp =
    "default-src 'self'; img-src 'self' pellory-file: blob: data:; "
    "connect-src 'self' pellory-file:; style-src 'self' 'unsafe-inline'; script-src 'self'";

// Binary mode, so no newline translation alters the bytes to be compared. A file that cannot be
// opened gives an empty string rather than an error, which is why the test over the page folder
// asserts that its source is not empty.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A header sent twice keeps its last value. Looking up an absent name with [] gives an empty
// string and inserts it, so absence has to be tested with count() before any such lookup of that
// name.
std::map<std::string, std::string> headers_of(const PageResponse& r) {
  std::map<std::string, std::string> h;
  for (const auto& [name, value] : r.headers) h[name] = value;
  return h;
}

TEST(PageResources, ThePolicyIsTheOneThePageIsServedWith) {
  EXPECT_EQ(config::content_security_policy(), kCsp);
}

// Every file of src/ is built in (a module missing from host/page_data.cmake would fail to load
// in the program only), and each is served as its own bytes with the media type of its kind.
TEST(PageResources, EveryFileOfThePageDecompressesToItselfWithItsMediaType) {
  // The first of each pair is the bare type expected in PageResponse::media_type, the second the
  // whole Content-Type header, which adds a charset for the text kinds and nothing for pictures.
  const std::map<std::string, std::pair<const char*, const char*>> kinds = {
      {".html", {"text/html", "text/html; charset=utf-8"}},
      {".css", {"text/css", "text/css; charset=utf-8"}},
      {".js", {"text/javascript", "text/javascript; charset=utf-8"}},
      {".png", {"image/png", "image/png"}},
  };
  const PageResources page(shipped_page());
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kPageDir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++files;
    const auto kind = kinds.find(entry.path().extension().string());
    // Fatal, not an EXPECT, because kind is dereferenced further down.
    ASSERT_NE(kind, kinds.end()) << "a page file of an unexpected kind";
    const std::string source = read_file(entry.path());
    ASSERT_FALSE(source.empty());
    PageResponse r = page.serve("/" + name, config::content_security_policy());
    ASSERT_EQ(r.status, 200) << "src/" << name
                             << " is not built in: list it in host/page_data.cmake";
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message instead of two whole
    // file bodies.
    EXPECT_TRUE(r.body == source) << "body differs from src/" << name;
    EXPECT_EQ(r.media_type, kind->second.first);
    auto h = headers_of(r);
    EXPECT_EQ(h["Content-Type"], kind->second.second);
    EXPECT_EQ(h["Content-Security-Policy"], kCsp);
  }
  EXPECT_GE(files, 20u) << "the page folder was not found whole";
  EXPECT_EQ(page.table().size(), files) << "built in, but not a file of src/";
}

TEST(PageResources, ResourcesAreStoredCompressed) {
  std::size_t stored = 0, served = 0;
  for (const EmbeddedResource& r : shipped_page()) {
    stored += r.brotli.size();
    served += r.size;
  }
  // The bound is on the sums, so a picture that hardly shrinks may stay large as long as the other
  // files make up for it.
  EXPECT_LT(stored, served / 2);
}

TEST(PageResources, AnythingElseAnswers404WithThePolicyAndNoBody) {
  const PageResources page(shipped_page());
  // Names must match the table exactly: "/" gets no default page, case counts, and neither dot
  // segments nor percent escapes are resolved first. "/a/../index.html" would reach a real page if
  // the path were normalised, yet it must answer 404.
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
  // Size and bytes are those of a real resource, so decompression would succeed and the 404 can
  // only come from the name.
  const EmbeddedResource table[] = {{"/../secret.html", real.size, real.brotli}};
  EXPECT_EQ(PageResources(table).serve("/../secret.html", kCsp).status, 404);
}

TEST(PageResources, ADamagedResourceAnswers404InsteadOfPartOfIt) {
  const EmbeddedResource real = shipped_page()[0];
  static const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
  // Each entry fails in its own way: a whole stream that yields one byte fewer than the table
  // states, bytes that are no copy of a real stream, and a stream cut at half its length.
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
  // Building and copying decompress nothing. The copy is made while the count is still 0, so what
  // it shares later cannot be results it was copied with.
  EXPECT_EQ(page.decompressed(), 0u);
  const std::string first = page.serve("/main.js", kCsp).body;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.serve("/main.js", kCsp).body, first);
    EXPECT_EQ(page.serve("/style.css", kCsp).status, 200);
  }
  // Seven requests for two paths, through both objects, leave a count of 2, and each object
  // reports the same number: the results and the counter are shared between copies.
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
  // Still 0 after two attempts, so the counter counts successful results, not tries.
  EXPECT_EQ(damaged.decompressed(), 0u);
}

TEST(PageResources, MediaTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The whole extension decides, so ".mjs" is not taken for ".js". An unknown extension, or none,
  // gives an empty type rather than a generic one.
  for (const Case& c : {Case{"/index.html", "text/html"}, Case{"/style.css", "text/css"},
                        Case{"/main.js", "text/javascript"}, Case{"/app-icon.png", "image/png"},
                        Case{"/main.mjs", ""}, Case{"/notes.txt", ""}, Case{"/index", ""}}) {
    EXPECT_EQ(media_type_of(c.path), c.type) << c.path;
  }
}

}  // namespace
}  // namespace pellory
