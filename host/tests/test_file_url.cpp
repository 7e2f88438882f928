/*
 * Table-driven checks of how a local path becomes a URL and how a request for that URL is
 * answered. A path is encoded behind a fixed scheme and host and must decode to itself, while a
 * URL that yields no absolute path decodes to nullopt. The answer's parts are checked separately:
 * a media type from the path's extension, a range from the header and the file size, and a
 * response head built from type, size and range. The cases share no state, and no file is opened.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/folders/file_url.h"

namespace pellory {
namespace {

// Encoded forms as the page's encodeURIComponent writes them (checked against Node).
struct UrlCase {
  std::string path;
  std::string encoded;
};

TEST(FileUrl, EncodesLikeThePageAndDecodesToTheSamePath) {
  // Escapes work on UTF-8 bytes, not characters: "é" is the two bytes C3 A9 and becomes "%C3%A9".
  // Slashes are escaped too, so the whole path is a single segment after the host.
  const UrlCase cases[] = {
      {"/tmp/a b.png", "%2Ftmp%2Fa%20b.png"},
      {"/x/#1.jpg", "%2Fx%2F%231.jpg"},
      {"/x/100%.png", "%2Fx%2F100%25.png"},
      {"/x/café.png", "%2Fx%2Fcaf%C3%A9.png"},
      {"/x/日本/写真.jpg", "%2Fx%2F%E6%97%A5%E6%9C%AC%2F%E5%86%99%E7%9C%9F.jpg"},
      {"/x/it's (1)!~*.png", "%2Fx%2Fit's%20(1)!~*.png"},
      {"/x/a+b?c=d&e;f,g.png", "%2Fx%2Fa%2Bb%3Fc%3Dd%26e%3Bf%2Cg.png"},
      {"/x/tab\there.png", "%2Fx%2Ftab%09here.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = file_url(c.path);
    EXPECT_EQ(url, "pellory-file://localhost/" + c.encoded);
    EXPECT_EQ(file_url_path(url), c.path);
  }
}

// The slash after the host is a separator, not part of the path, so "localhost//tmp/a.png" gives
// "/tmp/a.png". A query or fragment has to be cut before unescaping: the other way round,
// "%2Fa%3Fb%23c.png" would end at its decoded "?" and give "/a".
TEST(FileUrl, DecodingTolerance) {
  struct Case {
    std::string url;
    std::string path;
  };
  const Case cases[] = {
      // Lower-case escapes and unescaped slashes still name the same file.
      {"pellory-file://localhost/%2ftmp%2fa%20b.png", "/tmp/a b.png"},
      {"pellory-file://localhost//tmp/a.png", "/tmp/a.png"},
      // "+" is a plus, not a space.
      {"pellory-file://localhost/%2Fa+b.png", "/a+b.png"},
      // A raw query or fragment is not part of the path; escaped ones are.
      {"pellory-file://localhost/%2Fa.png?v=2", "/a.png"},
      {"pellory-file://localhost/%2Fa.png#top", "/a.png"},
      {"pellory-file://localhost/%2Fa%3Fb%23c.png", "/a?b#c.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(file_url_path(c.url), c.path);
  }
}

// Refusal is nullopt rather than an empty string, so a caller can't take it for a path.
TEST(FileUrl, RefusesWhatNamesNoAbsolutePath) {
  const std::string refused[] = {
      "",
      "file:///tmp/a.png",
      "pellory://app/%2Ftmp%2Fa.png",
      "pellory-file://evil/%2Ftmp%2Fa.png",
      "pellory-file://localhost",
      "pellory-file://localhost/",
      "pellory-file://localhost/tmp%2Fa.png",   // relative: would depend on the working folder
      "pellory-file://localhost/%2Ftmp%2Fa%2",  // escape cut short
      "pellory-file://localhost/%2Ftmp%2Fa%",
      "pellory-file://localhost/%2Ftmp%2F%zz.png",
      "pellory-file://localhost/%2Ftmp%2Fa.png%00.txt",  // NUL would cut the name short
  };
  for (const auto& url : refused) {
    SCOPED_TRACE(url);
    EXPECT_EQ(file_url_path(url), std::nullopt);
  }
}

// Only the last extension of the last path component counts: "x.png.txt" and "/a.png/readme" get
// the fallback type. A name that is nothing but ".png" has no extension, and a trailing space
// spoils the match.
TEST(FileUrl, MediaTypeByExtensionIgnoringAsciiCase) {
  struct Case {
    std::string path;
    std::string type;
  };
  const Case cases[] = {
      {"/a/b.jpg", "image/jpeg"},
      {"/a/B.JPEG", "image/jpeg"},
      {"/a/scan.Jfif", "image/jpeg"},
      {"/a/p.png", "image/png"},
      {"/a/p.WebP", "image/webp"},
      {"/a/anim.gif", "image/gif"},
      {"/a/p.avif", "image/avif"},
      {"/a/p.bmp", "image/bmp"},
      {"/a/v.SVG", "image/svg+xml"},
      {"/a/f.ico", "image/x-icon"},
      {"/a/.png", "application/octet-stream"},
      {"/a/notes.txt", "application/octet-stream"},
      {"/a/x.png.txt", "application/octet-stream"},
      {"/a.png/readme", "application/octet-stream"},
      {"/a/x.jpg ", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(media_type(c.path), c.type);
  }
}

struct RangeCase {
  std::string header;
  std::uint64_t size;
  RangeAnswer answer;
};

// Gives each alternative its own text, so comparing texts compares answers and a failure prints
// readably. A range reads as start+length: bytes 100 to 199 are "100+100".
std::string describe(const RangeAnswer& a) {
  if (std::holds_alternative<WholeFile>(a)) return "whole";
  if (std::holds_alternative<RangeNotSatisfiable>(a)) return "416";
  const auto& r = std::get<ByteRange>(a);
  return std::to_string(r.start) + "+" + std::to_string(r.length);
}

// The header's end is inclusive while ByteRange holds a length, so "0-99" is 100 bytes. A suffix
// counts back from the end: "-100" of 1000 starts at 900. Numbers too big for 64 bits must not
// wrap: as an end they are cut to the file, as a start they lie past it.
TEST(FileUrl, ParsesRanges) {
  const RangeCase cases[] = {
      // First bytes, middle, open-ended, suffix.
      {"bytes=0-99", 1000, ByteRange{0, 100}},
      {"bytes=100-199", 1000, ByteRange{100, 100}},
      {"bytes=500-", 1000, ByteRange{500, 500}},
      {"bytes=-100", 1000, ByteRange{900, 100}},
      {"bytes=0-0", 1000, ByteRange{0, 1}},
      {"bytes=999-999", 1000, ByteRange{999, 1}},
      // An end past the file, or a suffix longer than it, is cut to the file.
      {"bytes=990-5000", 1000, ByteRange{990, 10}},
      {"bytes=-5000", 1000, ByteRange{0, 1000}},
      {"bytes=0-99999999999999999999999", 1000, ByteRange{0, 1000}},
      {"Bytes=10-19", 1000, ByteRange{10, 10}},
      // Past the end: nothing can be served.
      {"bytes=1000-", 1000, RangeNotSatisfiable{}},
      {"bytes=1000-1001", 1000, RangeNotSatisfiable{}},
      {"bytes=99999999999999999999999-", 1000, RangeNotSatisfiable{}},
      {"bytes=-0", 1000, RangeNotSatisfiable{}},
      {"bytes=0-", 0, RangeNotSatisfiable{}},
      {"bytes=-1", 0, RangeNotSatisfiable{}},
      // Not a range we serve: the whole file, as if there were no header.
      {"", 1000, WholeFile{}},
      {"items=0-9", 1000, WholeFile{}},
      {"bytes=0-9,20-29", 1000, WholeFile{}},
      {"bytes=9-0", 1000, WholeFile{}},
      {"bytes=a-b", 1000, WholeFile{}},
      {"bytes=", 1000, WholeFile{}},
      {"bytes=-", 1000, WholeFile{}},
      {"bytes=5", 1000, WholeFile{}},
      {"bytes=+5-9", 1000, WholeFile{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header + " of " + std::to_string(c.size));
    EXPECT_EQ(describe(parse_range(c.header, c.size)), describe(c.answer));
  }
}

// The name must match exactly, case included, and the first match wins. The marker tells a missing
// header from an empty one.
std::string header(const ResponseHead& head, const std::string& name) {
  for (const auto& [key, value] : head.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

TEST(FileUrl, ResponseHeads) {
  const ResponseHead whole = response_head("image/png", 1000, WholeFile{});
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body_start, 0u);
  EXPECT_EQ(whole.body_length, 1000u);
  EXPECT_EQ(header(whole, "Content-Type"), "image/png");
  EXPECT_EQ(header(whole, "Content-Length"), "1000");
  EXPECT_EQ(header(whole, "Accept-Ranges"), "bytes");
  EXPECT_EQ(header(whole, "Content-Range"), "<absent>");

  // Content-Range turns the length back into an inclusive end, 100 + 100 - 1 = 199, followed by
  // the full size. Content-Length counts only the part sent.
  const ResponseHead part = response_head("image/jpeg", 1000, ByteRange{100, 100});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body_start, 100u);
  EXPECT_EQ(part.body_length, 100u);
  EXPECT_EQ(header(part, "Content-Type"), "image/jpeg");
  EXPECT_EQ(header(part, "Content-Range"), "bytes 100-199/1000");
  EXPECT_EQ(header(part, "Content-Length"), "100");

  // With no range to name, a star takes its place, and the size still tells the client what it
  // could ask for.
  const ResponseHead refused = response_head("image/png", 1000, RangeNotSatisfiable{});
  EXPECT_EQ(refused.status, 416);
  EXPECT_EQ(refused.body_length, 0u);
  EXPECT_EQ(header(refused, "Content-Range"), "bytes */1000");
}

}  // namespace
}  // namespace pellory
