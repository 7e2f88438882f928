/*
 * Converts between absolute paths and local-file URLs, and works out what an HTTP answer for such
 * a file should say. file_url and file_url_path are inverses: the path's own slashes are escaped
 * too, so "/a b" becomes the prefix plus "%2Fa%20b". For an answer, parse_range turns the Range
 * header and file size into a variant, and response_head turns that variant into status, headers
 * and the span of bytes to send. Nothing here opens a file or keeps state, so the caller supplies
 * the size.
 */
#include "lib/folders/file_url.h"

#include <limits>

#include "lib/folders/is_image.h"

namespace pellory {

namespace {

// Bytes from 0x80 up match no case, so a UTF-8 character is escaped byte by byte: C3 A9 becomes
// "%C3%A9".
bool unreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal digits only; saturates instead of wrapping, so a huge end still means "to the end".
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The test is n * 10 + digit > kMax rearranged so that it cannot itself overflow. Once n is
    // kMax it stays there, while later characters are still checked to be digits.
    n = (n > (kMax - digit) / 10) ? kMax : n * 10 + digit;
  }
  return n;
}

}  // namespace

std::string file_url(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url(kFileUrlPrefix);
  url.reserve(url.size() + path.size() * 3);
  for (char ch : path) {
    // Where char is signed, a byte such as 0xC3 would be negative, and c >> 4 would then index
    // before kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

std::optional<std::string> file_url_path(std::string_view url) {
  if (url.size() < kFileUrlPrefix.size() ||
      !equals_ignoring_case(url.substr(0, kFileUrlPrefix.size()), kFileUrlPrefix)) {
    return std::nullopt;
  }
  std::string_view encoded = url.substr(kFileUrlPrefix.size());
  // The cut comes before decoding, so an escaped "%3F" or "%23" stays part of the file name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      // Both hex digits must lie inside the text: "%4" at the end is refused, "%41" gives "A".
      if (i + 2 >= encoded.size()) return std::nullopt;
      const int hi = hex_value(encoded[i + 1]);
      const int lo = hex_value(encoded[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A NUL would cut the path short at the system call and name another file.
    if (c == '\0') return std::nullopt;
    path += c;
  }
  if (path.empty() || path.front() != '/') return std::nullopt;
  return path;
}

std::string_view media_type(std::string_view path) {
  // Only the last component counts, so the dot in "/a.png/b" gives no type.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    const std::string_view extension = name.substr(dot + 1);
    for (const ImageType& t : kImageTypes) {
      if (equals_ignoring_case(extension, t.extension)) return t.media_type;
    }
  }
  return "application/octet-stream";
}

RangeAnswer parse_range(std::string_view header, std::uint64_t size) {
  header = trim(header);
  const std::size_t eq = header.find('=');
  if (eq == std::string_view::npos || !equals_ignoring_case(trim(header.substr(0, eq)), "bytes")) {
    return WholeFile{};
  }
  const std::string_view range_text = trim(header.substr(eq + 1));
  if (range_text.find(',') != std::string_view::npos) return WholeFile{};
  const std::size_t dash = range_text.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const std::string_view first = trim(range_text.substr(0, dash));
  const std::string_view last = trim(range_text.substr(dash + 1));

  // With size 1000, "bytes=-200" gives start 800, length 200; "bytes=-5000" is cut to the whole
  // 1000 bytes, still as a ByteRange.
  if (first.empty()) {  // suffix: the last n bytes
    const auto n = parse_number(last);
    if (!n) return WholeFile{};
    if (*n == 0 || size == 0) return RangeNotSatisfiable{};
    const std::uint64_t length = *n < size ? *n : size;
    return ByteRange{size - length, length};
  }
  const auto start = parse_number(first);
  if (!start) return WholeFile{};
  // The last valid offset; an empty file has none, and size - 1 would wrap.
  std::uint64_t end = size == 0 ? 0 : size - 1;
  if (!last.empty()) {
    const auto e = parse_number(last);
    // This precedes the size check, so a reversed range is ignored even when its start is past the
    // end.
    if (!e || *e < *start) return WholeFile{};
    if (*e < end) end = *e;
  }
  if (*start >= size) return RangeNotSatisfiable{};
  // Both ends are inclusive, hence the + 1: "bytes=0-99" is 100 bytes. The checks above leave
  // start <= end, so the length is at least 1.
  return ByteRange{*start, end - *start + 1};
}

ResponseHead response_head(std::string_view type, std::uint64_t size, const RangeAnswer& range) {
  ResponseHead head;
  if (std::holds_alternative<RangeNotSatisfiable>(range)) {
    head.status = 416;
    head.headers = {{"Content-Range", "bytes */" + std::to_string(size)}, {"Content-Length", "0"}};
    return head;
  }
  head.headers.emplace_back("Content-Type", std::string(type));
  head.headers.emplace_back("Accept-Ranges", "bytes");
  // The end offset written below is start + length - 1, which relies on a non-zero length, as
  // parse_range gives.
  if (const auto* part = std::get_if<ByteRange>(&range)) {
    head.status = 206;
    head.body_start = part->start;
    head.body_length = part->length;
    head.headers.emplace_back("Content-Range", "bytes " + std::to_string(part->start) + "-" +
                                                   std::to_string(part->start + part->length - 1) +
                                                   "/" + std::to_string(size));
  } else {
    head.body_length = size;
  }
  head.headers.emplace_back("Content-Length", std::to_string(head.body_length));
  return head;
}

}  // namespace pellory
