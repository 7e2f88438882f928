/*
 * Gathers camera facts from a TIFF structure and writes them as JSON. tiff_facts makes two passes
 * with each_entry: IFD0 yields make, model and the pointer to the Exif directory, which yields the
 * rest. Each entry goes to text_of, number_of or fraction_of, which check its type and let
 * values_at locate the value and test its bounds. A failed check gives nullopt, so one bad tag
 * leaves its fact unset while the others are still read. exif_facts_json then writes unset facts
 * as null.
 */
#include "lib/pictures/exif_facts.h"

#include <cstddef>
#include <string_view>

#include "lib/base/json_string.h"
#include "lib/base/utf8.h"
#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/tiff_reader.h"

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

// IFD0
constexpr std::uint32_t kMake = 0x010F;
constexpr std::uint32_t kModel = 0x0110;
constexpr std::uint32_t kExifIfd = 0x8769;
// The Exif IFD
constexpr std::uint32_t kExposureTime = 0x829A;
constexpr std::uint32_t kFNumber = 0x829D;
constexpr std::uint32_t kIso = 0x8827;  // PhotographicSensitivity, formerly ISOSpeedRatings
constexpr std::uint32_t kDateTimeOriginal = 0x9003;
constexpr std::uint32_t kDateTimeDigitized = 0x9004;
constexpr std::uint32_t kFocalLength = 0x920A;
constexpr std::uint32_t kPixelX = 0xA002;
constexpr std::uint32_t kPixelY = 0xA003;
constexpr std::uint32_t kLensModel = 0xA434;

constexpr std::uint32_t kAscii = 2;
constexpr std::uint32_t kShort = 3;
constexpr std::uint32_t kLong = 4;
constexpr std::uint32_t kRational = 5;
constexpr std::uint32_t kIfdType = 13;

// One directory entry: tag, type, count and where its value lies (in the entry's own value
// field when it takes four bytes or fewer, else at the offset that field holds).
struct Entry {
  std::uint32_t tag = 0;
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  std::size_t field = 0;  // the entry's value field
};

// Bytes taken by one value of the type. Zero marks a type that is not read here, and values_at
// refuses it.
std::size_t type_size(std::uint32_t type) {
  switch (type) {
    case kAscii:
      return 1;
    case kShort:
      return 2;
    case kLong:
    case kIfdType:
      return 4;
    case kRational:
      return 8;
    default:
      return 0;
  }
}

// Where `n` values of the entry start, when they lie inside the bytes.
std::optional<std::size_t> values_at(const TiffReader& r, const Entry& e, std::size_t n) {
  const std::size_t size = type_size(e.type);
  // An ASCII entry with a count of zero arrives here with n == 0 and is refused, so text_of never
  // builds a view of nothing.
  if (size == 0 || e.count < n || n == 0) return std::nullopt;
  // The whole value decides where it lies, even when fewer of its values are read.
  const std::uint64_t whole = std::uint64_t{size} * e.count;
  // Two SHORTs take 4 bytes and sit in the field itself; three take 6, so the field holds an
  // offset instead, even if just the first is wanted.
  const std::size_t at = whole <= 4 ? e.field : r.u32(e.field);
  if (!r.fits(at, size * n)) return std::nullopt;
  return at;
}

std::optional<std::string> text_of(const TiffReader& r, const Entry& e) {
  if (e.type != kAscii) return std::nullopt;
  const auto at = values_at(r, e, e.count);
  if (!at) return std::nullopt;
  std::string_view raw(reinterpret_cast<const char*>(r.b.data() + *at), e.count);
  // Text ends at the first NUL; without one, find gives npos and substr keeps all of it. Cutting
  // here, before the trimming, lets spaces that stood before the NUL go too.
  raw = raw.substr(0, raw.find('\0'));
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);
  while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
  if (raw.empty()) return std::nullopt;
  std::string text = to_valid_utf8(raw.substr(0, kMaxExifText));
  // A cut through a character leaves one replacement mark at the end; drop it.
  if (raw.size() > kMaxExifText && valid_utf8(raw) && text.ends_with("\xEF\xBF\xBD")) {
    // The mark is three bytes long in UTF-8. Text that was already invalid before the cut keeps
    // its marks, since they may stand for broken bytes in the source.
    text.resize(text.size() - 3);
  }
  return text;
}

std::optional<std::uint32_t> number_of(const TiffReader& r, const Entry& e) {
  if (e.type != kShort && e.type != kLong) return std::nullopt;
  // Asking for one value accepts entries with a larger count and takes the first.
  const auto at = values_at(r, e, 1);
  if (!at) return std::nullopt;
  return e.type == kShort ? r.u16(*at) : r.u32(*at);
}

std::optional<Fraction> fraction_of(const TiffReader& r, const Entry& e) {
  if (e.type != kRational) return std::nullopt;
  const auto at = values_at(r, e, 1);
  if (!at) return std::nullopt;
  // The numerator comes first, then the denominator, four bytes each.
  const Fraction f{r.u32(*at), r.u32(*at + 4)};
  // Upholds the rule that a Fraction never has a zero denominator.
  if (f.den == 0) return std::nullopt;
  return f;
}

// Calls `take` for each entry of the directory at `ifd` that lies inside the bytes.
template <typename F>
void each_entry(const TiffReader& r, std::size_t ifd, F take) {
  if (!r.fits(ifd, 2)) return;
  const std::size_t count = r.u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    // A two-byte count precedes the 12-byte entries: with ifd = 8, entry 2 starts at 8 + 2 + 24 =
    // 34.
    const std::size_t at = ifd + 2 + 12 * i;
    // Later entries lie further on still, so the walk ends here; entries already passed to take
    // keep their effect.
    if (!r.fits(at, 12)) return;
    take(Entry{r.u16(at), r.u16(at + 2), r.u32(at + 4), at + 8});
  }
}

void put_fraction(std::string& out, const std::optional<Fraction>& f) {
  if (!f) {
    out += "null";
    return;
  }
  // An exposure of 1/250 is written as [1,250], unreduced, which keeps the exact values from the
  // file.
  out += '[' + std::to_string(f->num) + ',' + std::to_string(f->den) + ']';
}

void put_text(std::string& out, const std::optional<std::string>& text) {
  out += text ? json_string(*text) : "null";
}

void put_number(std::string& out, const std::optional<std::uint32_t>& n) {
  out += n ? std::to_string(*n) : "null";
}

}  // namespace

ExifFacts tiff_facts(Bytes tiff) {
  ExifFacts facts;
  const TiffReader r = TiffReader::of(tiff);
  if (r.b.empty()) return facts;
  // Bytes 4 to 7 of the TIFF header hold the offset of IFD0, counted from the start of the
  // structure.
  const std::size_t ifd0 = r.u32(4);
  std::optional<std::size_t> exif_ifd;
  each_entry(r, ifd0, [&](const Entry& e) {
    switch (e.tag) {
      case kMake:
        // If a tag is repeated, the last entry wins, even when it is unreadable and so resets the
        // fact.
        facts.make = text_of(r, e);
        break;
      case kModel:
        facts.model = text_of(r, e);
        break;
      case kExifIfd:
        if (e.type == kLong || e.type == kIfdType) {
          // Assigned just on success, so an unreadable duplicate does not erase a pointer found
          // earlier.
          if (const auto at = values_at(r, e, 1)) exif_ifd = r.u32(*at);
        }
        break;
      default:
        break;
    }
  });
  // IFD0 itself is never read twice: a pointer back to it holds no Exif tags.
  if (!exif_ifd || *exif_ifd == ifd0) return facts;
  std::optional<std::string> digitized;
  std::optional<std::uint32_t> px, py;
  each_entry(r, *exif_ifd, [&](const Entry& e) {
    switch (e.tag) {
      case kExposureTime:
        facts.exposure = fraction_of(r, e);
        break;
      case kFNumber:
        facts.f_number = fraction_of(r, e);
        break;
      case kFocalLength:
        facts.focal_length = fraction_of(r, e);
        break;
      case kIso:
        facts.iso = number_of(r, e);
        // Zero counts as unknown. An unset optional compares unequal to 0u, so this test needs no
        // check for a value first.
        if (facts.iso == 0u) facts.iso.reset();
        break;
      case kDateTimeOriginal:
        facts.taken = text_of(r, e);
        break;
      case kDateTimeDigitized:
        digitized = text_of(r, e);
        break;
      case kLensModel:
        facts.lens = text_of(r, e);
        break;
      case kPixelX:
        px = number_of(r, e);
        break;
      case kPixelY:
        py = number_of(r, e);
        break;
      default:
        break;
    }
  });
  // Decided after the walk because the two dates may come in either order; the original date takes
  // precedence over the digitized one.
  if (!facts.taken) facts.taken = digitized;
  // Sizes beyond int are no photo's; both or neither.
  constexpr std::uint32_t kMaxSide = 1u << 30;
  // The limit is tested before the casts, so both sides fit in an int. A pair such as 4000 x 0
  // leaves pixels unset altogether.
  if (px && py && *px > 0 && *py > 0 && *px <= kMaxSide && *py <= kMaxSide) {
    facts.pixels = ImageSize{static_cast<int>(*px), static_cast<int>(*py)};
  }
  return facts;
}

ExifFacts jpeg_exif_facts(Bytes jpeg) {
  return tiff_facts(jpeg_exif_tiff(jpeg));
}

// Each key after the first brings its own leading comma, so members can be written in a fixed
// order without a trailing one.
std::string exif_facts_json(const ExifFacts& facts) {
  std::string out = "{\"make\":";
  put_text(out, facts.make);
  out += ",\"model\":";
  put_text(out, facts.model);
  out += ",\"lens\":";
  put_text(out, facts.lens);
  out += ",\"taken\":";
  put_text(out, facts.taken);
  out += ",\"exposure\":";
  put_fraction(out, facts.exposure);
  out += ",\"fNumber\":";
  put_fraction(out, facts.f_number);
  out += ",\"focalLength\":";
  put_fraction(out, facts.focal_length);
  out += ",\"iso\":";
  put_number(out, facts.iso);
  out += ",\"width\":";
  // Width and height come from the same optional, so they are null together.
  put_number(out, facts.pixels ? std::optional<std::uint32_t>(facts.pixels->width) : std::nullopt);
  out += ",\"height\":";
  put_number(out, facts.pixels ? std::optional<std::uint32_t>(facts.pixels->height) : std::nullopt);
  out += '}';
  return out;
}

}  // namespace pellory
