/*
 * Finds an existing thumbnail by hashing a file's URI into a name and trying that name in one size
 * folder after another. Each candidate is read whole into memory under a size cap, then its PNG
 * chunks are walked for the text entries that say which file, and which state of it, the picture
 * was made from. A candidate that is missing, malformed or stale only moves the search on to the
 * next larger class. The caller gets a path, not the bytes.
 */
#include "lib/pictures/thumbnail_cache.h"

#include <array>
#include <cstdio>
#include <memory>

#include "lib/base/md5.h"

namespace pellory {

namespace {

// Thumbnails are small; anything bigger than this is not one we would serve.
constexpr std::size_t kMaxThumbnailBytes = 16u << 20;
// A thumbnail holds a handful of chunks; a file with more is not worth walking.
constexpr int kMaxChunks = 4096;

struct SizeClass {
  const char* folder;
  int pixels;
};
// Keep this ascending: the lookup walks it from the front to meet the smallest sufficient class
// first, and takes back() as the largest box it accepts.
constexpr std::array<SizeClass, 4> kClasses = {
    {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

bool kept_in_uri(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '@':
    case '_':
    case '~':
      return true;
    default:
      return false;
  }
}

// Big-endian, as PNG stores its lengths. The caller must make sure four bytes follow from `at`;
// the cast to unsigned char keeps a byte of 0x80 or more from being sign-extended.
std::uint32_t be32(std::string_view s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// Digits with an optional minus sign, nothing else; nullopt on overflow.
std::optional<std::int64_t> parse_seconds(std::string_view s) {
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // Eighteen digits stay below 10^18, which an int64 holds, so the loop below cannot overflow.
  // Longer input is refused even when leading zeros pad it.
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::optional<std::string> read_small_file(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::nullopt;
  std::string bytes;
  std::array<char, 16384> buf{};
  for (;;) {
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    bytes.append(buf.data(), n);
    if (bytes.size() > kMaxThumbnailBytes) return std::nullopt;
    // A short read means the end or an error; ferror after the loop tells them apart, so a partly
    // read file is not returned.
    if (n < buf.size()) break;
  }
  if (std::ferror(f.get())) return std::nullopt;
  return bytes;
}

}  // namespace

std::string thumbnail_file_uri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  uri.reserve(uri.size() + path.size() * 3);
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (kept_in_uri(c)) {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      // High half, then low half: a space (0x20) becomes %20 and the byte 0xC3 becomes %C3.
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri;
}

std::optional<ThumbnailKeys> read_thumbnail_keys(std::string_view png) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (png.substr(0, kSignature.size()) != kSignature) return std::nullopt;
  ThumbnailKeys keys;
  std::size_t at = kSignature.size();
  for (int k = 0; k < kMaxChunks; ++k) {
    // Length, type, data, CRC; the length is checked against what is left before it is used.
    if (png.size() - at < 12) return std::nullopt;
    const std::uint32_t length = be32(png, at);
    // At least 12 bytes remain here, so the subtraction cannot wrap. With 20 left, a length of 8
    // passes and 9 fails.
    if (length > png.size() - at - 12) return std::nullopt;
    const std::string_view type = png.substr(at + 4, 4);
    const std::string_view data = png.substr(at + 8, length);
    if (k == 0 && type != "IHDR") return std::nullopt;
    if (type == "IEND") return keys;
    if (type == "tEXt") {
      const std::size_t nul = data.find('\0');
      if (nul != std::string_view::npos) {
        const std::string_view key = data.substr(0, nul);
        const std::string_view value = data.substr(nul + 1);
        if (key == "Thumb::URI") keys.uri = std::string(value);
        if (key == "Thumb::MTime") keys.mtime = std::string(value);
        if (key == "Thumb::Size") keys.size = std::string(value);
      }
    }
    // Lands on the next chunk's length field, or at most on png.size(), so the subtraction at the
    // top of the loop cannot wrap.
    at += 12 + static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

std::optional<std::string> thumbnail_cache_lookup(std::string_view path, std::int64_t mtime_seconds,
                                                  int box, std::string_view cache_home,
                                                  std::optional<std::uint64_t> size) {
  if (path.empty() || path.front() != '/' || cache_home.empty()) return std::nullopt;
  if (box < 1 || box > kClasses.back().pixels) return std::nullopt;
  const std::string uri = thumbnail_file_uri(path);
  const std::string name = md5_hex(uri) + ".png";
  std::string base(cache_home);
  if (base.back() != '/') base.push_back('/');
  base += "thumbnails/";
  for (const auto& size_class : kClasses) {
    if (size_class.pixels < box) continue;
    std::string candidate = base + size_class.folder + "/" + name;
    const auto bytes = read_small_file(candidate);
    if (!bytes) continue;
    const auto keys = read_thumbnail_keys(*bytes);
    if (!keys || keys->uri != uri || !keys->mtime) continue;
    // Text that does not parse gives an empty optional, which never equals a number, so an entry
    // such as "12.5" is rejected here too.
    if (parse_seconds(*keys->mtime) != mtime_seconds) continue;
    if (size && keys->size) {
      const auto made_of = parse_seconds(*keys->size);  // a plain decimal number as well
      if (!made_of || *made_of < 0 || static_cast<std::uint64_t>(*made_of) != *size) continue;
    }
    return candidate;
  }
  return std::nullopt;
}

}  // namespace pellory
