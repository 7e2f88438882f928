#include "lib/pictures/image_sniff.h"

#include <algorithm>
#include <array>

#include "lib/folders/file_url.h"

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool starts_with(Bytes bytes, std::string_view prefix, std::size_t at = 0) {
  if (bytes.size() < at + prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::uint32_t le16(Bytes b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t le24(Bytes b, std::size_t at) {
  return le16(b, at) | (std::uint32_t{b[at + 2]} << 16);
}

std::uint32_t le32(Bytes b, std::size_t at) {
  return le24(b, at) | (std::uint32_t{b[at + 3]} << 24);
}

// True when the "ftyp" box at the start names one of `brands` as major brand or among the
// compatible ones.
bool has_brand(Bytes b, std::span<const std::string_view> brands) {
  if (b.size() < 16 || !starts_with(b, "ftyp", 4)) return false;
  const std::size_t box = std::min<std::size_t>(be32(b, 0), b.size());
  if (box < 16) return false;
  for (std::size_t at = 8; at + 4 <= box; at += 4) {
    if (at == 12) continue;  // minor version
    for (auto brand : brands) {
      if (starts_with(b, brand, at)) return true;
    }
  }
  return false;
}

// ISO base media with AVIF's brands (or the image-file brands AVIF files also carry).
bool is_avif(Bytes b) {
  constexpr std::array<std::string_view, 4> brands = {"avif", "avis", "mif1", "miaf"};
  return has_brand(b, brands);
}

bool is_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_name_char(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c >= 0x80;
}

// Index just past the first `end` at or after `from`, or npos.
std::size_t skip_past(Bytes b, std::size_t from, std::string_view end) {
  for (std::size_t i = from; i + end.size() <= b.size(); ++i) {
    if (starts_with(b, end, i)) return i + end.size();
  }
  return std::string_view::npos;
}

// A document type may hold an internal subset in brackets, which may itself contain '>'.
std::size_t skip_doctype(Bytes b, std::size_t from) {
  bool in_subset = false;
  for (std::size_t i = from; i < b.size(); ++i) {
    if (b[i] == '[') in_subset = true;
    if (b[i] == ']') in_subset = false;
    if (b[i] == '>' && !in_subset) return i + 1;
  }
  return std::string_view::npos;
}

enum class SvgProlog { Svg, NotSvg, Open };

// Walks the prologue up to the root element; Open when the bytes end before it is known.
SvgProlog scan_svg(Bytes b) {
  constexpr auto npos = std::string_view::npos;
  std::size_t i = starts_with(b, "\xEF\xBB\xBF") ? 3 : 0;
  while (i < b.size()) {
    if (is_space(b[i])) {
      ++i;
    } else if (starts_with(b, "<?", i)) {
      i = skip_past(b, i + 2, "?>");
    } else if (starts_with(b, "<!--", i)) {
      i = skip_past(b, i + 4, "-->");
    } else if (starts_with(b, "<!DOCTYPE", i)) {
      i = skip_doctype(b, i + 9);
    } else if (const std::size_t left = b.size() - i;
               (left < 4 && starts_with(b, std::string_view("<!--").substr(0, left), i)) ||
               (left < 9 && starts_with(b, std::string_view("<!DOCTYPE").substr(0, left), i))) {
      return SvgProlog::Open;  // cut inside the opening of a comment or a document type
    } else if (b[i] == '<') {
      // The root element: "svg", or "prefix:svg" with a namespace prefix.
      std::size_t name = i + 1;
      std::size_t end = name;
      while (end < b.size() && (is_name_char(b[end]) || b[end] == ':')) ++end;
      if (end == b.size()) return SvgProlog::Open;
      const std::size_t colon =
          std::string_view(reinterpret_cast<const char*>(b.data()) + name, end - name).rfind(':');
      if (colon != npos) name += colon + 1;
      const bool svg = end - name == 3 && starts_with(b, "svg", name) &&
                       (is_space(b[end]) || b[end] == '>' || b[end] == '/');
      return svg ? SvgProlog::Svg : SvgProlog::NotSvg;
    } else {
      return SvgProlog::NotSvg;
    }
    if (i == npos) return SvgProlog::Open;
  }
  return SvgProlog::Open;
}

}  // namespace

ImageKind sniff_image(Bytes head) {
  if (head.size() > kSvgPrologueBytes) head = head.first(kSvgPrologueBytes);
  if (starts_with(head, "\xFF\xD8\xFF")) return ImageKind::Jpeg;
  if (starts_with(head, "\x89PNG\r\n\x1A\n")) return ImageKind::Png;
  if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return ImageKind::Gif;
  if (starts_with(head, "RIFF") && starts_with(head, "WEBP", 8)) return ImageKind::Webp;
  if (head.size() >= 16 && is_avif(head)) return ImageKind::Avif;
  // BMP: "BM", then a DIB header of one of the sizes its versions define.
  if (starts_with(head, "BM") && head.size() >= 18) {
    const std::uint32_t dib = le32(head, 14);
    if (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124) {
      return ImageKind::Bmp;
    }
  }
  // ICO and CUR: reserved 0, type 1 or 2, at least one image.
  if (head.size() >= 6 && head[0] == 0 && head[1] == 0 && (head[2] == 1 || head[2] == 2) &&
      head[3] == 0 && le16(head, 4) > 0) {
    return ImageKind::Ico;
  }
  if (scan_svg(head) == SvgProlog::Svg) return ImageKind::Svg;
  return ImageKind::Unknown;
}

bool svg_prologue_open(Bytes head) {
  return head.size() < kSvgPrologueBytes && sniff_image(head) == ImageKind::Unknown &&
         scan_svg(head) == SvgProlog::Open;
}

ImageKind kind_of_extension(std::string_view path) {
  const std::string_view type = media_type(path);
  if (type == "image/jpeg") return ImageKind::Jpeg;
  if (type == "image/png") return ImageKind::Png;
  if (type == "image/gif") return ImageKind::Gif;
  if (type == "image/webp") return ImageKind::Webp;
  if (type == "image/avif") return ImageKind::Avif;
  if (type == "image/bmp") return ImageKind::Bmp;
  if (type == "image/x-icon") return ImageKind::Ico;
  if (type == "image/svg+xml") return ImageKind::Svg;
  return ImageKind::Unknown;
}

std::string_view media_type_of_kind(ImageKind kind) {
  switch (kind) {
    case ImageKind::Jpeg:
      return "image/jpeg";
    case ImageKind::Png:
      return "image/png";
    case ImageKind::Gif:
      return "image/gif";
    case ImageKind::Webp:
      return "image/webp";
    case ImageKind::Avif:
      return "image/avif";
    case ImageKind::Bmp:
      return "image/bmp";
    case ImageKind::Ico:
      return "image/x-icon";
    case ImageKind::Svg:
      return "image/svg+xml";
    case ImageKind::Unknown:
      break;
  }
  return "application/octet-stream";
}

std::optional<ImageSize> gif_size(Bytes b) {
  if (b.size() < 10) return std::nullopt;
  return ImageSize{static_cast<int>(le16(b, 6)), static_cast<int>(le16(b, 8))};
}

bool gif_is_animated(Bytes b) {
  if (b.size() < 13) return false;
  std::size_t at = 13;
  if (b[10] & 0x80) at += 3u * (2u << (b[10] & 7));  // global colour table
  int frames = 0;
  // Sub-blocks: a length byte, that many bytes, until a zero length.
  const auto skip_sub_blocks = [&](std::size_t i) -> std::size_t {
    while (i < b.size() && b[i] != 0) i += 1u + b[i];
    return i < b.size() ? i + 1 : std::string_view::npos;
  };
  while (at < b.size()) {
    const std::uint8_t block = b[at];
    if (block == 0x3B) break;  // trailer
    if (block == 0x21) {       // extension: label, then sub-blocks
      if (at + 2 > b.size()) break;
      at = skip_sub_blocks(at + 2);
    } else if (block == 0x2C) {  // image descriptor
      if (++frames > 1) return true;
      if (at + 10 > b.size()) break;
      std::size_t i = at + 10;
      if (b[at + 9] & 0x80) i += 3u * (2u << (b[at + 9] & 7));  // local colour table
      at = skip_sub_blocks(i + 1);                              // after the LZW code size
    } else {
      break;
    }
    if (at == std::string_view::npos) break;
  }
  return false;
}

std::optional<WebpHeader> webp_header(Bytes b) {
  if (b.size() < 30 || !starts_with(b, "RIFF") || !starts_with(b, "WEBP", 8)) return std::nullopt;
  if (starts_with(b, "VP8X", 12)) {
    return WebpHeader{{static_cast<int>(le24(b, 24) + 1), static_cast<int>(le24(b, 27) + 1)},
                      (b[20] & 0x02) != 0};
  }
  if (starts_with(b, "VP8 ", 12)) {
    // Frame tag (3 bytes), start code 9D 01 2A, then 14-bit width and height.
    if (!starts_with(b, "\x9D\x01\x2A", 23)) return std::nullopt;
    return WebpHeader{
        {static_cast<int>(le16(b, 26) & 0x3FFF), static_cast<int>(le16(b, 28) & 0x3FFF)}, false};
  }
  if (starts_with(b, "VP8L", 12)) {
    if (b[20] != 0x2F) return std::nullopt;
    const std::uint32_t bits = le32(b, 21);
    return WebpHeader{
        {static_cast<int>((bits & 0x3FFF) + 1), static_cast<int>(((bits >> 14) & 0x3FFF) + 1)},
        false};
  }
  return std::nullopt;
}

bool png_is_animated(Bytes b) {
  if (!starts_with(b, "\x89PNG\r\n\x1A\n")) return false;
  for (std::size_t at = 8; b.size() - at >= 8;) {
    const std::uint64_t length = be32(b, at);
    if (starts_with(b, "acTL", at + 4)) return true;
    if (starts_with(b, "IDAT", at + 4)) return false;
    const std::uint64_t next = at + 12 + length;  // length, type, data, CRC
    if (next > b.size()) return false;
    at = static_cast<std::size_t>(next);
  }
  return false;
}

bool avif_is_sequence(Bytes b) {
  // The decoder follows the major brand; with another major brand, the sequence if there is one.
  if (!starts_with(b, "ftyp", 4)) return false;
  if (starts_with(b, "avis", 8)) return true;
  if (starts_with(b, "avif", 8)) return false;
  constexpr std::array<std::string_view, 1> brands = {"avis"};
  return has_brand(b, brands);
}

std::optional<ImageSize> png_size(Bytes b) {
  if (b.size() < 24 || !starts_with(b, "IHDR", 12)) return std::nullopt;
  const std::uint32_t w = be32(b, 16);
  const std::uint32_t h = be32(b, 20);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
  return ImageSize{static_cast<int>(w), static_cast<int>(h)};
}

bool ico_entries_inside(Bytes b) {
  if (b.size() < 6) return false;
  const std::size_t count = le16(b, 4);
  if (count == 0 || (b.size() - 6) / 16 < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::size_t size = le32(b, entry + 8);
    const std::size_t offset = le32(b, entry + 12);
    if (size == 0 || offset > b.size() || size > b.size() - offset) return false;
    // A bitmap image's colour count sizes the buffer GdkPixbuf's icon loader allocates for its
    // header: a count the image's bytes cannot hold asked it for gigabytes.
    // The loader reads that header from the file whatever length the directory gives the image,
    // so the count is checked wherever the file holds it, even past a length too short for it.
    const bool png = size >= 4 && starts_with(b, "\x89PNG", offset);
    if (!png && b.size() - offset >= 36 && std::uint64_t{le32(b, offset + 32)} * 4 > size) {
      return false;
    }
  }
  return true;
}

bool bmp_parts_inside(Bytes b) {
  if (b.size() < 18) return false;
  const std::size_t info_size = le32(b, 14);
  const std::size_t pixels_at = le32(b, 10);
  return info_size <= b.size() - 14 && pixels_at <= b.size();
}

}  // namespace pellory
