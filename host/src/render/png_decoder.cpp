#include "render/png_decoder.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/pictures/rendition_geometry.h"

namespace pellory {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool is_type(const std::uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

struct Chunk {
  const std::uint8_t* type = nullptr;
  Bytes data;         // what the file holds of it: shorter than declared when the file is cut
  bool whole = true;  // all of it and its CRC are in the file
  bool crc_ok = false;
};

// Chunks one after another; ends where the file ends, a cut chunk last.
class Chunks {
 public:
  explicit Chunks(Bytes file) : file_(file) {}

  std::optional<Chunk> next() {
    if (file_.size() - at_ < 8) return std::nullopt;
    const std::uint32_t length = be32(file_.data() + at_);
    Chunk c;
    c.type = file_.data() + at_ + 4;
    const std::size_t begin = at_ + 8;
    const std::size_t left = file_.size() - begin;
    if (length > 0x7FFFFFFF || std::size_t{length} + 4 > left) {
      c.whole = false;
      c.data = file_.subspan(begin, std::min<std::size_t>(length, left));
      at_ = file_.size();
      return c;
    }
    c.data = file_.subspan(begin, length);
    const uLong crc = crc32(crc32(0, c.type, 4), c.data.data(), static_cast<uInt>(length));
    c.crc_ok = crc == be32(file_.data() + begin + length);
    at_ = begin + length + 4;
    return c;
  }

 private:
  Bytes file_;
  std::size_t at_ = 8;  // past the signature
};

struct Header {
  int width = 0;
  int height = 0;
  int depth = 0;
  int colour = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  bool interlaced = false;

  int samples() const {
    switch (colour) {
      case 2:
        return 3;
      case 4:
        return 2;
      case 6:
        return 4;
      default:
        return 1;
    }
  }
};

Result<Header> read_header(const Chunk& c) {
  if (!is_type(c.type, "IHDR") || c.data.size() != 13 || !c.whole) {
    return Error{"not a PNG: no image header"};
  }
  if (!c.crc_ok) return Error{"the PNG header is damaged"};
  const std::uint8_t* d = c.data.data();
  Header h;
  const std::uint32_t w = be32(d), ht = be32(d + 4);
  if (w == 0 || ht == 0 || w > 0x7FFFFFFF || ht > 0x7FFFFFFF) return Error{"a PNG of no size"};
  h.width = static_cast<int>(w);
  h.height = static_cast<int>(ht);
  h.depth = d[8];
  h.colour = d[9];
  const bool valid =
      (h.colour == 0 &&
       (h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16)) ||
      (h.colour == 3 && (h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8)) ||
      ((h.colour == 2 || h.colour == 4 || h.colour == 6) && (h.depth == 8 || h.depth == 16));
  if (!valid || d[10] != 0 || d[11] != 0 || d[12] > 1) return Error{"a PNG of an unknown kind"};
  h.interlaced = d[12] == 1;
  return h;
}

// What the chunks before the pixel data say about colours.
struct Colours {
  std::array<std::array<std::uint8_t, 4>, 256> palette{};  // RGBA; entries not given: opaque black
  int palette_size = 0;
  bool has_key = false;                // tRNS for grey or RGB: one value that is clear
  std::array<std::uint16_t, 3> key{};  // at the image's own depth
  bool alpha = false;                  // the result has an alpha channel
};

void read_transparency(const Header& h, const Chunk& c, Colours& colours) {
  const Bytes d = c.data;
  // As libpng does, a tRNS that does not fit the image is ignored rather than refused.
  if (!c.whole || !c.crc_ok) return;
  if (h.colour == 3) {
    if (d.empty() || d.size() > static_cast<std::size_t>(colours.palette_size)) return;
    for (std::size_t i = 0; i < d.size(); ++i) colours.palette[i][3] = d[i];
    colours.alpha = true;
  } else if (h.colour == 0 && d.size() == 2) {
    colours.key[0] = static_cast<std::uint16_t>(d[0] << 8 | d[1]);
    colours.has_key = colours.alpha = true;
  } else if (h.colour == 2 && d.size() == 6) {
    for (std::size_t i = 0; i < 3; ++i) {
      colours.key[i] = static_cast<std::uint16_t>(d[2 * i] << 8 | d[2 * i + 1]);
    }
    colours.has_key = colours.alpha = true;
  }
}

// Bytes after an unfiltered row that a filter may read (never write).
constexpr std::size_t kRowPadding = 4;

int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

#if defined(__SSE2__)
// Sub, Average and Paeth for 3 or 4 bytes a pixel, the channels of a pixel side by side in
// 16-bit lanes: each pixel needs the one on its left finished, so the work goes across the
// channels, not along the row. Reads 4 bytes a pixel (one past a 3-byte one; that lane is never
// stored), so both rows need kRowPadding bytes after `n`.
template <std::size_t bpp, int filter>
void unfilter_pixels(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low_byte = _mm_set1_epi16(0xFF);
  const auto load = [&](const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero);
  };
  const auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  const auto pick = [](__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  };
  __m128i a = zero, c = zero;  // the pixel on the left, and above it
  for (std::size_t i = 0; i + bpp <= n; i += bpp) {
    __m128i predicted;
    if constexpr (filter == 1) {
      predicted = a;
    } else if constexpr (filter == 3) {
      predicted = _mm_srli_epi16(_mm_add_epi16(a, load(prior + i)), 1);
    } else {
      const __m128i b = load(prior + i);
      const __m128i to_a = _mm_sub_epi16(b, c);  // p - a, where p = a + b - c
      const __m128i to_b = _mm_sub_epi16(a, c);  // p - b
      const __m128i pa = abs16(to_a);
      const __m128i pb = abs16(to_b);
      const __m128i pc = abs16(_mm_add_epi16(to_a, to_b));  // p - c
      const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
      predicted = pick(_mm_cmpeq_epi16(least, pa), a, pick(_mm_cmpeq_epi16(least, pb), b, c));
      c = b;
    }
    a = _mm_and_si128(_mm_add_epi16(load(row + i), predicted), low_byte);
    const auto out = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, zero)));
    std::memcpy(row + i, &out, bpp);
  }
}

template <int filter>
bool unfilter_pixels(std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp) {
  if (bpp == 3) {
    unfilter_pixels<3, filter>(row, prior, n);
  } else if (bpp == 4) {
    unfilter_pixels<4, filter>(row, prior, n);
  } else {
    return false;
  }
  return true;
}
#endif

// The first byte of each 16-bit sample (the high one: PNG is big-endian).
void high_bytes(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i low_byte = _mm_set1_epi16(0xFF);
  for (; i + 16 <= n; i += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_and_si128(lo, low_byte), _mm_and_si128(hi, low_byte)));
  }
#endif
  for (; i < n; ++i) out[i] = in[2 * i];
}

// Undoes a row's filter in place; `prior` is the row above, unfiltered (zeros above the top).
bool unfilter(int filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
              std::size_t bpp) {
#if defined(__SSE2__)
  if (filter == 1 && unfilter_pixels<1>(row, prior, n, bpp)) return true;
  if (filter == 3 && unfilter_pixels<3>(row, prior, n, bpp)) return true;
  if (filter == 4 && unfilter_pixels<4>(row, prior, n, bpp)) return true;
#endif
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (std::size_t i = bpp; i < n; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      }
      return true;
    case 2: {
      std::size_t i = 0;
#if defined(__SSE2__)
      for (; i + 16 <= n; i += 16) {
        auto* r = reinterpret_cast<__m128i*>(row + i);
        const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(r, _mm_add_epi8(_mm_loadu_si128(r), up));
      }
#endif
      for (; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      return true;
    }
    case 3:
      for (std::size_t i = 0; i < bpp && i < n; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + (prior[i] >> 1));
      }
      for (std::size_t i = bpp; i < n; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
      }
      return true;
    case 4:
      for (std::size_t i = 0; i < bpp && i < n; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      }
      for (std::size_t i = bpp; i < n; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
      }
      return true;
    default:
      return false;
  }
}

// Takes each finished row in turn; false when no more rows are wanted.
using RowSink = std::function<bool(const std::uint8_t*)>;

// Rows out of the inflated stream: unfiltered, turned into RGB or RGBA, handed to the sink.
class RowDecoder {
 public:
  RowDecoder(const Header& h, const Colours& colours, RowSink sink)
      : h_(h), colours_(colours), sink_(std::move(sink)) {
    const std::size_t bits = static_cast<std::size_t>(h.width) * h.samples() * h.depth;
    row_bytes_ = (bits + 7) / 8;
    bpp_ = std::max<std::size_t>(1, static_cast<std::size_t>(h.samples()) * h.depth / 8);
    // At 16 bits only the high bytes reach the result, and a filter works on each byte of a
    // sample apart from the others: the low bytes need not be unfiltered at all. A clear
    // colour key compares whole samples, so it needs them.
    high_bytes_only_ = h.depth == 16 && !colours.has_key;
    if (high_bytes_only_) {
      row_bytes_ /= 2;
      bpp_ /= 2;
    }
    stored_row_ = 1 + (high_bytes_only_ ? row_bytes_ * 2 : row_bytes_);
    // Many rows a call: inflate copies every call's output into its window, up to 32 KiB.
    filtered_.resize(stored_row_ * std::max<std::size_t>(1, (256 << 10) / stored_row_));
    row_.assign(row_bytes_ + kRowPadding, 0);
    prior_.assign(row_bytes_ + kRowPadding, 0);
    out_.resize(static_cast<std::size_t>(h.width) * (colours.alpha ? 4 : 3));
  }

  // Where inflate writes the next bytes, and how many it may.
  std::uint8_t* space() { return filtered_.data() + filled_; }
  std::size_t space_left() const { return filtered_.size() - filled_; }

  // Takes `n` inflated bytes; the rows they complete go on. False on a bad filter type.
  bool took(std::size_t n) {
    filled_ += n;
    std::size_t at = 0;
    for (; filled_ - at >= stored_row_ && !done(); at += stored_row_) {
      if (!row_done(filtered_.data() + at)) return false;
    }
    // The start of the next row moves to the front.
    std::memmove(filtered_.data(), filtered_.data() + at, filled_ - at);
    filled_ -= at;
    return true;
  }

  int rows() const { return rows_; }
  bool done() const { return rows_ >= h_.height || stopped_; }
  bool any_clear() const { return any_clear_; }

 private:
  bool row_done(const std::uint8_t* stored) {
    const int filter = stored[0];
    if (high_bytes_only_) {
      high_bytes(stored + 1, row_.data(), row_bytes_);
    } else {
      std::memcpy(row_.data(), stored + 1, row_bytes_);
    }
    if (!unfilter(filter, row_.data(), prior_.data(), row_bytes_, bpp_)) return false;
    convert();
    stopped_ = !sink_(out_.data());
    std::swap(row_, prior_);
    ++rows_;
    return true;
  }

  // The sample at index i of the (unfiltered) row, at the image's depth.
  int sample(std::size_t i) const {
    const std::uint8_t* r = row_.data();
    switch (h_.depth) {
      case 1:
        return r[i >> 3] >> (7 - (i & 7)) & 1;
      case 2:
        return r[i >> 2] >> (6 - 2 * (i & 3)) & 3;
      case 4:
        return r[i >> 1] >> (4 - 4 * (i & 1)) & 15;
      case 8:
        return r[i];
      default:
        return high_bytes_only_ ? r[i] : r[2 * i] << 8 | r[2 * i + 1];
    }
  }

  // A sample as 8 bits: small depths stretched to 0..255, 16 bits cut to the high byte.
  std::uint8_t byte_of(int v) const {
    switch (h_.depth) {
      case 1:
        return static_cast<std::uint8_t>(v * 255);
      case 2:
        return static_cast<std::uint8_t>(v * 85);
      case 4:
        return static_cast<std::uint8_t>(v * 17);
      case 16:
        return static_cast<std::uint8_t>(high_bytes_only_ ? v : v >> 8);
      default:
        return static_cast<std::uint8_t>(v);
    }
  }

  void convert() {
    const int n = colours_.alpha ? 4 : 3;
    std::uint8_t* o = out_.data();
    // Rows already as wanted (the photos): copied, and alpha only scanned.
    if ((h_.colour == 2 || h_.colour == 6) && !colours_.has_key &&
        (h_.depth == 8 || high_bytes_only_)) {
      std::memcpy(o, row_.data(), out_.size());
      if (n == 4) {
        bool clear = false;
        for (std::size_t i = 3; i < out_.size(); i += 4) clear |= o[i] != 255;
        any_clear_ |= clear;
      }
      return;
    }
    const std::size_t s = static_cast<std::size_t>(h_.samples());
    bool clear = false;
    for (std::size_t x = 0; x < static_cast<std::size_t>(h_.width); ++x, o += n) {
      const std::size_t i = x * s;
      std::uint8_t alpha = 255;
      switch (h_.colour) {
        case 3: {
          const auto& entry = colours_.palette[static_cast<std::size_t>(sample(i))];
          o[0] = entry[0], o[1] = entry[1], o[2] = entry[2];
          alpha = entry[3];
          break;
        }
        case 0:
        case 4: {
          const int grey = sample(i);
          o[0] = o[1] = o[2] = byte_of(grey);
          if (h_.colour == 4) alpha = byte_of(sample(i + 1));
          if (colours_.has_key && grey == colours_.key[0]) alpha = 0;
          break;
        }
        default: {
          const int r = sample(i), g = sample(i + 1), b = sample(i + 2);
          o[0] = byte_of(r), o[1] = byte_of(g), o[2] = byte_of(b);
          if (h_.colour == 6) alpha = byte_of(sample(i + 3));
          if (colours_.has_key && r == colours_.key[0] && g == colours_.key[1] &&
              b == colours_.key[2]) {
            alpha = 0;
          }
        }
      }
      if (n == 4) o[3] = alpha;
      clear |= alpha != 255;
    }
    any_clear_ |= clear;
  }

  const Header& h_;
  const Colours& colours_;
  RowSink sink_;
  bool stopped_ = false;
  std::size_t row_bytes_ = 0;  // of the unfiltered row this decoder works on
  std::size_t bpp_ = 1;        // the filters' distance to the pixel on the left, in bytes
  bool high_bytes_only_ = false;
  std::size_t stored_row_ = 0;          // a row as stored: its filter type, then its bytes
  std::vector<std::uint8_t> filtered_;  // rows as stored, as inflate gives them
  std::size_t filled_ = 0;
  std::vector<std::uint8_t> row_, prior_, out_;
  int rows_ = 0;
  bool any_clear_ = false;
};

struct Inflater {
  z_stream z{};
  bool ready = false;
  Inflater() { ready = inflateInit(&z) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// Feeds one IDAT chunk's bytes through inflate into the rows. An error text when the data is
// damaged; empty when it was taken (or the image is complete).
std::string inflate_into(Inflater& inflater, Bytes data, RowDecoder& rows, bool& stream_end) {
  z_stream& z = inflater.z;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  while (z.avail_in > 0 && !rows.done() && !stream_end) {
    z.next_out = rows.space();
    z.avail_out = static_cast<uInt>(rows.space_left());
    const int ret = inflate(&z, Z_NO_FLUSH);
    if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
      return "the PNG's pixel data is damaged";
    }
    const std::size_t made = rows.space_left() - z.avail_out;
    if (!rows.took(made)) return "the PNG's pixel data is damaged: an unknown row filter";
    stream_end = ret == Z_STREAM_END;
    if (ret == Z_BUF_ERROR && made == 0) break;
  }
  return {};
}

// What to make of the rows: the whole image shrunk to `target`, or rows [first, end) as they are.
struct RowsWanted {
  std::optional<ImageSize> target;
  int first = 0;
  int end = 0;
};

std::optional<Result<Pixels>> decode_rows(Bytes png, const RowsWanted& wanted) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
    return Result<Pixels>{Error{"not a PNG"}};
  }
  Chunks chunks(png);
  auto first = chunks.next();
  if (!first) return Result<Pixels>{Error{"not a PNG: no image header"}};
  auto header = read_header(*first);
  if (!header) return Result<Pixels>{Error{header.error()}};
  const Header h = header.value();
  if (h.interlaced) return std::nullopt;
  const ImageSize size{h.width, h.height};
  if (!acceptable_streamed_size(size)) {
    return Result<Pixels>{image_too_large(size)};
  }
  if (wanted.target) {
    const ImageSize target = *wanted.target;
    if (target.width < 1 || target.height < 1 || target.width > h.width ||
        target.height > h.height) {
      return Result<Pixels>{Error{"a PNG cannot be shrunk to a larger size"}};
    }
  } else if (wanted.first < 0 || wanted.first >= wanted.end || wanted.end > h.height) {
    return Result<Pixels>{Error{"rows outside the PNG"}};
  }

  Colours colours;
  colours.alpha = h.colour == 4 || h.colour == 6;
  std::optional<Chunk> c;
  while ((c = chunks.next()) && !is_type(c->type, "IDAT")) {
    const bool critical = (c->type[0] & 0x20) == 0;
    if (critical && c->whole && !c->crc_ok) {
      return Result<Pixels>{Error{"the PNG is damaged: a chunk fails its check"}};
    }
    if (is_type(c->type, "PLTE")) {
      if (!c->whole || c->data.size() % 3 != 0 || c->data.empty() || c->data.size() > 768) {
        return Result<Pixels>{Error{"the PNG's palette is damaged"}};
      }
      colours.palette_size = static_cast<int>(c->data.size() / 3);
      for (std::size_t i = 0; i < c->data.size() / 3; ++i) {
        colours.palette[i] = {c->data[3 * i], c->data[3 * i + 1], c->data[3 * i + 2], 255};
      }
    } else if (is_type(c->type, "tRNS")) {
      read_transparency(h, *c, colours);
    } else if (is_type(c->type, "IEND")) {
      break;
    } else if (critical && !is_type(c->type, "IHDR")) {
      return Result<Pixels>{Error{"the PNG holds a part this viewer cannot read"}};
    }
  }
  if (h.colour == 3 && colours.palette_size == 0) {
    return Result<Pixels>{Error{"the PNG has no palette"}};
  }
  if (!c || !is_type(c->type, "IDAT")) return Result<Pixels>{Error{"the PNG has no pixels"}};

  const int channels = colours.alpha ? 4 : 3;
  std::optional<RowShrinker> shrinker;
  Pixels band;
  RowSink sink;
  if (wanted.target) {
    shrinker.emplace(size, *wanted.target, channels);
    sink = [&shrinker](const std::uint8_t* row) {
      shrinker->add_row(row);
      return true;
    };
  } else {
    const std::size_t row_bytes = static_cast<std::size_t>(h.width) * channels;
    band = Pixels{h.width, wanted.end - wanted.first, channels, {}};
    band.data.assign(row_bytes * band.height, 0);
    sink = [&band, &wanted, row_bytes, y = 0](const std::uint8_t* row) mutable {
      if (y >= wanted.first) {
        std::memcpy(band.data.data() + (y - wanted.first) * row_bytes, row, row_bytes);
      }
      return ++y < wanted.end;
    };
  }
  RowDecoder rows(h, colours, std::move(sink));
  Inflater inflater;
  if (!inflater.ready) return Result<Pixels>{Error{"out of memory"}};
  bool stream_end = false;
  for (; c && is_type(c->type, "IDAT") && !rows.done() && !stream_end; c = chunks.next()) {
    if (c->whole && !c->crc_ok) {
      return Result<Pixels>{Error{"the PNG is damaged: a chunk fails its check"}};
    }
    const std::string damaged = inflate_into(inflater, c->data, rows, stream_end);
    if (!damaged.empty()) return Result<Pixels>{Error{damaged}};
  }
  // A file cut short shows the rows it has, as a browser shows it.
  if (rows.rows() == 0) return Result<Pixels>{Error{"the PNG ends before its first row"}};
  if (!shrinker) return Result<Pixels>{std::move(band)};
  Pixels out = shrinker->finish();
  if (out.channels == 4 && !rows.any_clear() && rows.done()) {
    // Every pixel opaque: without alpha, so that it is served as JPEG.
    Pixels rgb{out.width, out.height, 3, {}};
    rgb.data.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (std::size_t i = 0, j = 0; i < out.data.size(); i += 4, j += 3) {
      std::memcpy(rgb.data.data() + j, out.data.data() + i, 3);
    }
    return Result<Pixels>{std::move(rgb)};
  }
  return Result<Pixels>{std::move(out)};
}

}  // namespace

std::optional<Result<Pixels>> png_decode_shrunk(Bytes png, ImageSize target) {
  return decode_rows(png, RowsWanted{target});
}

std::optional<Result<Pixels>> png_decode_rows(Bytes png, int first, int end) {
  return decode_rows(png, RowsWanted{std::nullopt, first, end});
}

}  // namespace pellory
