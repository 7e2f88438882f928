#include "render/colour_profile.h"

#include <lcms2.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <string_view>

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Larger profiles exist (printer tables), but not in photos; a larger one is ignored.
constexpr std::size_t kMaxProfileBytes = 8u << 20;

bool starts_with(Bytes b, std::string_view prefix, std::size_t at = 0) {
  if (at > b.size() || b.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (b[at + i] != static_cast<std::uint8_t>(prefix[i])) return false;
  }
  return true;
}

std::uint32_t be16(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 8) | b[at + 1];
}

std::uint32_t be32(Bytes b, std::size_t at) {
  return (be16(b, at) << 16) | be16(b, at + 2);
}

std::uint32_t le32(Bytes b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

// APP2 segments "ICC_PROFILE\0", sequence number (from 1), count, then that part of the profile.
std::vector<std::uint8_t> jpeg_profile(Bytes b) {
  constexpr std::string_view kTag{"ICC_PROFILE\0", 12};
  std::array<Bytes, 256> parts{};
  std::size_t count = 0;
  std::size_t total = 0;
  if (!starts_with(b, "\xFF\xD8")) return {};
  std::size_t at = 2;
  while (b.size() - at >= 4) {
    if (b[at] != 0xFF) return {};  // not a marker where one must be
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the scan: no more headers
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = be16(b, at + 2);
    if (length < 2 || length > b.size() - at - 2) break;
    const Bytes segment = b.subspan(at + 4, length - 2);
    if (marker == 0xE2 && segment.size() > kTag.size() + 2 && starts_with(segment, kTag)) {
      const std::size_t seq = segment[12];
      const std::size_t of = segment[13];
      if (seq == 0 || of == 0 || seq > of || (count != 0 && of != count)) return {};
      if (!parts[seq].empty()) return {};  // the same part twice
      count = of;
      parts[seq] = segment.subspan(14);
      total += parts[seq].size();
      if (total > kMaxProfileBytes) return {};
    }
    at += 2 + length;
  }
  if (count == 0) return {};
  std::vector<std::uint8_t> profile;
  profile.reserve(total);
  for (std::size_t i = 1; i <= count; ++i) {
    if (parts[i].empty()) return {};
    profile.insert(profile.end(), parts[i].begin(), parts[i].end());
  }
  return profile;
}

// zlib data inflated, at most kMaxProfileBytes; empty when damaged or larger.
std::vector<std::uint8_t> inflate_bounded(Bytes data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::vector<std::uint8_t> out;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    const std::size_t have = out.size();
    if (have >= kMaxProfileBytes) break;
    out.resize(std::min(kMaxProfileBytes, have + (64u << 10)));
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(out.size() - have);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return {};
  return out;
}

// Calls `each(type, data)` for every PNG chunk before the image data, until it returns false.
template <typename Each>
void png_header_chunks(Bytes b, Each each) {
  if (!starts_with(b, "\x89PNG\r\n\x1A\n")) return;
  for (std::size_t at = 8; b.size() - at >= 8;) {
    const std::uint64_t length = be32(b, at);
    if (starts_with(b, "IDAT", at + 4) || length > b.size() - at - 8) return;
    if (!each(std::string_view(reinterpret_cast<const char*>(&b[at + 4]), 4),
              b.subspan(at + 8, static_cast<std::size_t>(length)))) {
      return;
    }
    if (length + 12 > b.size() - at) return;
    at += static_cast<std::size_t>(length) + 12;
  }
}

// iCCP: a name of 1 to 79 bytes, a NUL, the compression method (0), the zlib stream. Only for
// colour images: a grey PNG's profile is a grey one, and the engine leaves those alone.
std::vector<std::uint8_t> png_profile(Bytes b) {
  if (b.size() < 26 || !starts_with(b, "IHDR", 12)) return {};
  const std::uint8_t colour_type = b[25];
  if (colour_type != 2 && colour_type != 6) return {};
  std::vector<std::uint8_t> profile;
  png_header_chunks(b, [&](std::string_view type, Bytes data) {
    if (type != "iCCP") return true;
    std::size_t name = 0;
    while (name < data.size() && name < 80 && data[name] != 0) ++name;
    if (name == 0 || name >= 80 || data.size() < name + 2 || data[name + 1] != 0) return false;
    profile = inflate_bounded(data.subspan(name + 2));
    return false;
  });
  return profile;
}

// RIFF chunks after "WEBP": a four-letter type, a little-endian size, the data, padded to even.
std::vector<std::uint8_t> webp_profile(Bytes b) {
  if (!starts_with(b, "RIFF") || !starts_with(b, "WEBP", 8) || !starts_with(b, "VP8X", 12)) {
    return {};
  }
  for (std::size_t at = 12; b.size() - at >= 8;) {
    const std::uint64_t size = le32(b, at + 4);
    if (size > b.size() - at - 8) return {};
    if (starts_with(b, "ICCP", at)) {
      if (size > kMaxProfileBytes) return {};
      const Bytes data = b.subspan(at + 8, static_cast<std::size_t>(size));
      return {data.begin(), data.end()};
    }
    // The profile comes before the image data; past it there is none.
    if (starts_with(b, "VP8 ", at) || starts_with(b, "VP8L", at) || starts_with(b, "ANMF", at)) {
      return {};
    }
    const std::uint64_t next = at + 8 + size + (size & 1);
    if (next > b.size()) return {};
    at = static_cast<std::size_t>(next);
  }
  return {};
}

// The gamma a PNG's gAMA chunk states (before its image data), times 100000.
std::optional<std::uint32_t> png_gamma(Bytes b) {
  std::optional<std::uint32_t> gamma;
  png_header_chunks(b, [&](std::string_view type, Bytes data) {
    if (type != "gAMA") return true;
    if (data.size() == 4) gamma = be32(data, 0);
    return false;
  });
  return gamma;
}

// As the engine decodes a PNG with libpng: samples corrected from the file's gamma to a display
// gamma of 2.2 (alpha untouched), unless that changes next to nothing (within 5 %). A gamma out
// of range counts as 1/2.2, which changes nothing. The exponent, nullopt when none applies.
std::optional<double> png_gamma_exponent(Bytes png) {
  const auto stated = png_gamma(png);
  if (!stated) return std::nullopt;
  double file_gamma = *stated / 100000.0;
  if (file_gamma <= 0 || file_gamma > 21474.83) file_gamma = 0.45455;
  const double exponent = 1.0 / (file_gamma * 2.2);
  if (std::fabs(exponent - 1.0) < 0.05) return std::nullopt;
  return exponent;
}

void correct_png_gamma(Bytes png, Pixels& pixels) {
  const auto found = png_gamma_exponent(png);
  if (!found) return;
  const double exponent = *found;
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<std::uint8_t>(std::floor(255 * std::pow(i / 255.0, exponent) + 0.5));
  }
  const std::size_t step = static_cast<std::size_t>(pixels.channels);
  for (std::size_t i = 0; i + 2 < pixels.data.size(); i += step) {
    for (std::size_t c = 0; c < 3; ++c) pixels.data[i + c] = table[pixels.data[i + c]];
  }
}

struct ProfileClose {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

const Profile& srgb() {
  static const Profile profile(cmsCreate_sRGBProfile());
  return profile;
}

// True when `profile` is a matrix-shaper with sRGB's colorants and curves: converting from it
// would change no pixel by more than rounding.
bool same_as_srgb(cmsHPROFILE profile) {
  if (!cmsIsMatrixShaper(profile)) return false;
  constexpr std::array<cmsTagSignature, 3> colorants = {
      cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  constexpr std::array<cmsTagSignature, 3> curves = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                                     cmsSigBlueTRCTag};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto* have = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[i]));
    const auto* want = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb().get(), colorants[i]));
    if (!have || !want) return false;
    if (std::fabs(have->X - want->X) > 2e-3 || std::fabs(have->Y - want->Y) > 2e-3 ||
        std::fabs(have->Z - want->Z) > 2e-3) {
      return false;
    }
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[i]));
    const auto* ideal = static_cast<const cmsToneCurve*>(cmsReadTag(srgb().get(), curves[i]));
    if (!curve || !ideal) return false;
    for (int k = 0; k <= 32; ++k) {
      const float x = static_cast<float>(k) / 32;
      if (std::fabs(cmsEvalToneCurveFloat(curve, x) - cmsEvalToneCurveFloat(ideal, x)) > 1e-3f) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> embedded_profile(ImageKind kind, Bytes file) {
  switch (kind) {
    case ImageKind::Jpeg:
      return jpeg_profile(file);
    case ImageKind::Png:
      return png_profile(file);
    case ImageKind::Webp:
      return webp_profile(file);
    default:
      return {};
  }
}

bool png_declares_srgb(Bytes png) {
  bool found = false;
  png_header_chunks(png, [&](std::string_view type, Bytes) {
    found = type == "sRGB";
    return !found;
  });
  return found;
}

void ColourConversion::Free::operator()(void* transform) const {
  cmsDeleteTransform(transform);
}

std::optional<ColourConversion> ColourConversion::to_srgb(Bytes profile, int channels) {
  if (profile.empty() || (channels != 3 && channels != 4)) return std::nullopt;
  const Profile from(
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (!from || cmsGetColorSpace(from.get()) != cmsSigRgbData) return std::nullopt;
  if (same_as_srgb(from.get())) return std::nullopt;
  const cmsUInt32Number format = channels == 4 ? TYPE_RGBA_8 : TYPE_RGB_8;
  void* transform = cmsCreateTransform(from.get(), format, srgb().get(), format,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
  if (!transform) return std::nullopt;
  return ColourConversion(transform, channels);
}

void ColourConversion::apply(std::uint8_t* pixels, std::size_t count) const {
  // Pieces, so the count fits the library's 32-bit one.
  constexpr std::size_t kPiece = 1u << 20;
  for (std::size_t done = 0; done < count; done += kPiece) {
    const std::size_t n = std::min(kPiece, count - done);
    std::uint8_t* at = pixels + done * static_cast<std::size_t>(channels_);
    cmsDoTransform(transform_.get(), at, at, static_cast<cmsUInt32Number>(n));
  }
}

void ColourConversion::apply(Pixels& pixels) const {
  if (pixels.channels != channels_) return;
  apply(pixels.data.data(), static_cast<std::size_t>(pixels.width) * pixels.height);
}

void convert_to_srgb(ImageKind kind, Bytes file, Pixels& pixels) {
  if (kind == ImageKind::Png) {
    if (png_declares_srgb(file)) return;
    correct_png_gamma(file, pixels);
  }
  const std::vector<std::uint8_t> profile = embedded_profile(kind, file);
  if (profile.empty()) return;
  if (const auto conversion = ColourConversion::to_srgb(profile, pixels.channels)) {
    conversion->apply(pixels);
  }
}

bool changes_colours(ImageKind kind, Bytes file) {
  if (kind == ImageKind::Png) {
    if (png_declares_srgb(file)) return false;
    if (png_gamma_exponent(file)) return true;
  }
  const std::vector<std::uint8_t> profile = embedded_profile(kind, file);
  return !profile.empty() && ColourConversion::to_srgb(profile, 3).has_value();
}

}  // namespace pellory
