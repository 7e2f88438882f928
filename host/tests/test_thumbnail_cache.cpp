// The freedesktop thumbnail cache lookup, against a real cache folder written here.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "lib/base/md5.h"
#include "lib/pictures/thumbnail_cache.h"
#include "temp_tree.h"

namespace pellory {
namespace {

namespace stdfs = std::filesystem;

// --- a small PNG writer: real chunk framing with CRCs and a 1 × 1 grey image ---

std::uint32_t crc32(const std::string& bytes) {
  // The CRC-32 that PNG uses: the register starts with all bits set and is inverted at the end.
  // For the four bytes "IEND" it gives 0xae426082, the last four bytes of a usual PNG file.
  std::uint32_t c = 0xffffffffu;
  for (unsigned char b : bytes) {
    c ^= b;
    // The subtraction makes a mask from the lowest bit: all ones if it is set, else 0. The
    // polynomial is thus applied only when a 1 is shifted out, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

// PNG stores its numbers with the highest byte first: 13 becomes 00 00 00 0d. The list of
// characters keeps the zero bytes in the string.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length counts the data alone, while the CRC covers type and data. A chunk without data is
// therefore 12 bytes long: length, type and CRC of 4 bytes each.
std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// One zero byte parts key and value. It is built with a count because appending the literal "\0"
// would add nothing.
std::string text_chunk(const std::string& key, const std::string& value) {
  return chunk("tEXt", key + std::string(1, '\0') + value);
}

// A field without a value leaves its chunk out, whereas an empty string writes the chunk with an
// empty value; the tests need both.
struct PngParts {
  std::optional<std::string> uri;
  std::optional<std::string> mtime;
  bool text_after_data = false;                    // the standard allows the text chunks anywhere
  std::optional<std::string> size = std::nullopt;  // Thumb::Size, which not every writer gives
};

std::string png(const PngParts& p) {
  const std::string sig("\x89PNG\r\n\x1a\n", 8);
  // 1 × 1, 8-bit greyscale; one stored deflate block holding filter byte 0 and the pixel.
  const std::string ihdr =
      chunk("IHDR", be32(1) + be32(1) + std::string("\x08\x00\x00\x00\x00", 5));
  // The length is stated because the bytes contain zeros, at which a plain literal would end.
  const std::string idat =
      chunk("IDAT", std::string("\x78\x01\x01\x02\x00\xfd\xff\x00\x80\x00\x81\x00\x81", 13));
  std::string text;
  if (p.uri) text += text_chunk("Thumb::URI", *p.uri);
  if (p.mtime) text += text_chunk("Thumb::MTime", *p.mtime);
  if (p.size) text += text_chunk("Thumb::Size", *p.size);
  // A key the lookup has no use for, in every file, so that reading must get past unrelated text
  // chunks.
  text += text_chunk("Software", "test");
  return sig + ihdr + (p.text_after_data ? idat + text : text + idat) + chunk("IEND", "");
}

// A cache folder of its own for each object, so tests and cases cannot find each other's
// thumbnails.
class CacheFolder {
 public:
  const std::string& root() const { return tree_.root(); }
  // The image path decides only the file's name; the bytes are written as given, so a test can put
  // a wrong or broken thumbnail in the right place. The returned path is what a successful lookup
  // must give back.
  std::string put(const std::string& size_class, const std::string& image_path,
                  const std::string& bytes) const {
    const stdfs::path dir = stdfs::path(root()) / "thumbnails" / size_class;
    stdfs::create_directories(dir);
    const stdfs::path file = dir / (md5_hex(thumbnail_file_uri(image_path)) + ".png");
    // The unnamed stream closes at the end of this statement, so the bytes are written before any
    // lookup reads them.
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

 private:
  testing::TempTree tree_;
};

// The image itself is never created: the lookup is told its path and time, and only the cache
// folder is real.
constexpr std::int64_t kMtime = 1765900000;
const std::string kImage = "/home/u/pics/a.png";
// Written out by hand, so that the URI inside the thumbnails does not come from the function under
// test.
const std::string kUri = "file:///home/u/pics/a.png";

// The parts of a thumbnail that is valid for kImage at kMtime; tests change one field to spoil it.
PngParts fresh() {
  return {kUri, std::to_string(kMtime), false};
}

// --- naming ---

TEST(ThumbnailCache, Md5MatchesTheReferenceVectors) {
  // RFC 1321's test suite (checked with md5sum), covering the one- and two-block tails.
  const std::array<std::array<const char*, 2>, 5> cases = {{
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  }};
  // MD5 adds at least 9 bytes and works in blocks of 64: the 14-byte message needs 23 and fits in
  // one, the 62-byte one needs 71 and spills into a second.
  for (const auto& [in, out] : cases) EXPECT_EQ(md5_hex(in), out) << in;
}

TEST(ThumbnailCache, FileUriAndNameAsTheDesktopMakesThem) {
  // URIs and MD5s written by GLib's g_filename_to_uri and g_compute_checksum_for_string, which
  // the desktop's thumbnailers use to name their files.
  struct Case {
    std::string path, uri, md5;
  };
  const Case cases[] = {
      {"/home/u/pics/a.png", "file:///home/u/pics/a.png", "055d371a197438e97169397c26c97150"},
      {"/home/u/a b/café #1;x?.png", "file:///home/u/a%20b/caf%C3%A9%20%231%3Bx%3F.png",
       "6339d2e3a993bdaf609affc9cb46bcb4"},
      {"/tmp/[x]{y}^%`|<>\"\\.jpg", "file:///tmp/%5Bx%5D%7By%7D%5E%25%60%7C%3C%3E%22%5C.jpg",
       "1c4fa4913f0e44aeb47239d46df3a125"},
      {"/x/it's (1)!~*+,=@$&:.png", "file:///x/it's%20(1)!~*+,=@$&:.png",
       "8dc406b18da39394b537ff6204a3c9b3"},
  };
  // The file name is the MD5 of the URI, so escaping a single character differently would miss the
  // desktop's thumbnail. The é becomes its two UTF-8 bytes, %C3%A9, while characters such as ' ( )
  // and & stay as they are.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(thumbnail_file_uri(c.path), c.uri);
    EXPECT_EQ(md5_hex(thumbnail_file_uri(c.path)), c.md5);
  }
}

// --- lookup ---

TEST(ThumbnailCache, HitMissStaleAndWrongUri) {
  CacheFolder cache;
  const std::string other = "/home/u/pics/b.png";
  const std::string hit = cache.put("normal", kImage, png(fresh()));
  // b's file holds a thumbnail of another file (a hash collision or a copied cache).
  cache.put("normal", other, png(fresh()));

  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 96, cache.root()), hit);
  // The result must be the same string too, with no doubled slash in it.
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 96, cache.root() + "/"), hit)
      << "a trailing slash on the cache folder";
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime + 1, 96, cache.root()), std::nullopt)
      << "the file changed since the thumbnail was made";
  // An image older than its thumbnail's stated time is a miss as well: the times must be equal,
  // not merely in order.
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime - 1, 96, cache.root()), std::nullopt);
  EXPECT_EQ(thumbnail_cache_lookup(other, kMtime, 96, cache.root()), std::nullopt)
      << "Thumb::URI names another file";
  EXPECT_EQ(thumbnail_cache_lookup("/home/u/pics/none.png", kMtime, 96, cache.root()), std::nullopt)
      << "no thumbnail at all";
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 96, cache.root() + "/elsewhere"), std::nullopt);
}

// A file saved over within the same second (or with its old time put back) keeps Thumb::MTime;
// its size, where the thumbnail states the one it was made from, still tells.
TEST(ThumbnailCache, AStatedSizeMustBeTheFilesToo) {
  // The field stated is the text inside the thumbnail and size is what the caller knows of the
  // file. The two are compared only when both are there; a stated text that is no number then
  // counts as a mismatch.
  struct Case {
    const char* name;
    std::optional<std::string> stated;
    std::optional<std::uint64_t> size;
    bool hit;
  };
  const Case cases[] = {
      {"the same size", "1234", 1234, true},
      {"another size", "1234", 1235, false},
      {"no size stated: the time alone decides", std::nullopt, 1235, true},
      {"no size asked", "1234", std::nullopt, true},
      {"a size that is no number", "12a4", 1234, false},
  };
  for (const Case& c : cases) {
    CacheFolder cache;
    PngParts parts = fresh();
    parts.size = c.stated;
    const std::string put = cache.put("normal", kImage, png(parts));
    const auto found = thumbnail_cache_lookup(kImage, kMtime, 96, cache.root(), c.size);
    EXPECT_EQ(found, c.hit ? std::optional<std::string>(put) : std::nullopt) << c.name;
  }
}

TEST(ThumbnailCache, KeysAreCheckedExactly) {
  struct Case {
    const char* what;
    PngParts parts;
    bool found;
  };
  const std::string m = std::to_string(kMtime);
  // The URI must match byte for byte, so a trailing space or capital letters in the scheme are
  // misses. The time is compared as a whole number: a leading zero does no harm, but a fraction or
  // trailing text does.
  const Case cases[] = {
      {"text chunks after the image data", {kUri, m, true}, true},
      {"no Thumb::MTime", {kUri, std::nullopt, false}, false},
      {"no Thumb::URI", {std::nullopt, m, false}, false},
      {"URI unescaped", {"file:///home/u/pics/a.png ", m, false}, false},
      {"URI with another case", {"FILE:///home/u/pics/a.png", m, false}, false},
      {"mtime with a fraction", {kUri, m + ".5", false}, false},
      {"mtime with trailing text", {kUri, m + "x", false}, false},
      {"mtime empty", {kUri, "", false}, false},
      {"mtime with leading zeros is the same number", {kUri, "0" + m, false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CacheFolder cache;
    const std::string file = cache.put("normal", kImage, png(c.parts));
    EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 128, cache.root()),
              c.found ? std::optional<std::string>(file) : std::nullopt);
  }
}

TEST(ThumbnailCache, SmallestSizeClassThatIsLargeEnough) {
  CacheFolder cache;
  const std::string normal = cache.put("normal", kImage, png(fresh()));
  const std::string large = cache.put("large", kImage, png(fresh()));
  const std::string xx = cache.put("xx-large", kImage, png(fresh()));
  // The class limits are 128, 256, 512 and 1024 pixels, each included: a box of 128 is still
  // served by normal, and 129 goes on to large.
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 1, cache.root()), normal);
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 128, cache.root()), normal);
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 129, cache.root()), large);
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 256, cache.root()), large);
  // No x-large one: the next larger class serves.
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 300, cache.root()), xx);
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 1024, cache.root()), xx);
  // Beyond the largest class, and for a box of 0, there is no answer even though thumbnails exist.
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 1025, cache.root()), std::nullopt);
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 0, cache.root()), std::nullopt);

  // A stale small one does not hide a fresh large one; a smaller one never serves a big box.
  CacheFolder mixed;
  // Sixty seconds off makes the normal one stale, so a box of 64 has to move on to the large class
  // instead of giving up.
  PngParts stale = fresh();
  stale.mtime = std::to_string(kMtime - 60);
  mixed.put("normal", kImage, png(stale));
  const std::string fresh_large = mixed.put("large", kImage, png(fresh()));
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 64, mixed.root()), fresh_large);
  CacheFolder small_only;
  small_only.put("normal", kImage, png(fresh()));
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 200, small_only.root()), std::nullopt);
}

TEST(ThumbnailCache, BrokenFilesAreMisses) {
  const std::string good = png(fresh());
  // The signature takes the first 8 bytes, so this is where IHDR's length field starts.
  const std::size_t first_chunk = 8;
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string long_length = good;
  // Changes the highest byte of the length, from 0x0000000d to 0x7f00000d.
  long_length[first_chunk] = '\x7f';  // IHDR's length now runs far past the end
  std::string no_ihdr = good;
  // Four bytes further on, past the length, stands the type. The replacement is equally long, so
  // the rest of the file keeps its place.
  no_ihdr.replace(first_chunk + 4, 4, "IHDX");
  // The empty IEND chunk is exactly the last 12 bytes.
  const std::string without_iend = good.substr(0, good.size() - 12);
  const Case cases[] = {
      {"empty file", ""},
      {"not a PNG", "GIF89a" + good.substr(6)},
      {"signature only", good.substr(0, 8)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut inside IEND", good.substr(0, good.size() - 3)},
      {"no IEND", without_iend},
      {"chunk length past the end", long_length},
      {"first chunk not IHDR", no_ihdr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CacheFolder cache;
    cache.put("normal", kImage, c.bytes);
    // Both levels are checked: the lookup through the cache folder, and the reading of the keys
    // from the bytes alone.
    EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 64, cache.root()), std::nullopt);
    EXPECT_EQ(read_thumbnail_keys(c.bytes), std::nullopt);
  }
  // The same file whole is found: the cases above fail for what was broken, not for the keys.
  CacheFolder cache;
  // The new folder is empty and misses first, so the hit below can only come from the file put in
  // between.
  EXPECT_TRUE(thumbnail_cache_lookup(kImage, kMtime, 64, cache.root()) == std::nullopt);
  cache.put("normal", kImage, good);
  EXPECT_TRUE(thumbnail_cache_lookup(kImage, kMtime, 64, cache.root()).has_value());
}

TEST(ThumbnailCache, RefusesWhatItCannotKey) {
  CacheFolder cache;
  cache.put("normal", kImage, png(fresh()));
  // A relative path, an empty path and an empty cache folder are each refused, although a fresh
  // thumbnail of kImage is there.
  EXPECT_EQ(thumbnail_cache_lookup("home/u/pics/a.png", kMtime, 64, cache.root()), std::nullopt);
  EXPECT_EQ(thumbnail_cache_lookup("", kMtime, 64, cache.root()), std::nullopt);
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 64, ""), std::nullopt);
  // A folder where the thumbnail file should be, and an unreadable file: misses, no throw.
  CacheFolder odd;
  // The folder bears the exact name the lookup works out, so it is found and has to fail on
  // reading.
  stdfs::create_directories(stdfs::path(odd.root()) / "thumbnails" / "normal" /
                            (md5_hex(kUri) + ".png"));
  EXPECT_EQ(thumbnail_cache_lookup(kImage, kMtime, 64, odd.root()), std::nullopt);
}

TEST(ThumbnailCache, LookupWritesNothing) {
  CacheFolder cache;
  cache.put("large", kImage, png(fresh()));
  // Collects paths only: it notices entries added or removed, not changed contents.
  auto listing = [&] {
    std::string all;
    for (const auto& e : stdfs::recursive_directory_iterator(cache.root())) {
      all += e.path().string() + "\n";
    }
    return all;
  };
  const std::string before = listing();
  // The boxes cover both outcomes: 32, 128 and 200 are served by the large thumbnail, while 512
  // needs a larger class and finds none.
  for (int box : {32, 128, 200, 512}) {
    (void)thumbnail_cache_lookup(kImage, kMtime, box, cache.root());
    (void)thumbnail_cache_lookup("/home/u/pics/missing.png", kMtime, box, cache.root());
  }
  EXPECT_EQ(listing(), before) << "no folders for the missing size classes, no fail/ records";
}

}  // namespace
}  // namespace pellory
