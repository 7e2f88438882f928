#include "lib/pictures/pixel_ops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace pellory {

namespace {

// The source pixels one result pixel covers along one axis, with their shares of it.
struct Taps {
  std::vector<int> first;      // per result pixel: first source pixel
  std::vector<int> count;      // per result pixel: how many source pixels
  std::vector<float> weights;  // all shares, result pixel after result pixel
  std::vector<int> offset;     // per result pixel: where its shares start in `weights`
};

Taps area_taps(int source, int target) {
  Taps t;
  t.first.resize(static_cast<std::size_t>(target));
  t.count.resize(static_cast<std::size_t>(target));
  t.offset.resize(static_cast<std::size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double from = i * step;
    const double to = std::min<double>(source, (i + 1) * step);
    const int first = static_cast<int>(std::floor(from));
    const int last = std::min(source - 1, static_cast<int>(std::ceil(to)) - 1);
    t.first[static_cast<std::size_t>(i)] = first;
    t.count[static_cast<std::size_t>(i)] = last - first + 1;
    t.offset[static_cast<std::size_t>(i)] = static_cast<int>(t.weights.size());
    for (int s = first; s <= last; ++s) {
      const double covered = std::min<double>(to, s + 1) - std::max<double>(from, s);
      t.weights.push_back(static_cast<float>(covered / step));
    }
  }
  return t;
}

// Shares as 14-bit fixed point that add up to exactly one (1 << 14) per result pixel: the
// largest share takes the rounding remainder.
constexpr int kShareBits = 14;

std::vector<std::uint16_t> fixed_shares(const Taps& t) {
  std::vector<std::uint16_t> out(t.weights.size());
  for (std::size_t i = 0; i < t.first.size(); ++i) {
    const auto from = static_cast<std::size_t>(t.offset[i]);
    const auto n = static_cast<std::size_t>(t.count[i]);
    int total = 0;
    std::size_t largest = from;
    for (std::size_t k = from; k < from + n; ++k) {
      out[k] = static_cast<std::uint16_t>(std::lround(t.weights[k] * (1 << kShareBits)));
      total += out[k];
      if (t.weights[k] > t.weights[largest]) largest = k;
    }
    out[largest] = static_cast<std::uint16_t>(out[largest] + ((1 << kShareBits) - total));
  }
  return out;
}

}  // namespace

struct RowShrinker::State {
  ImageSize source;
  ImageSize target;
  int ch;
  Taps across;
  Taps down;
  std::vector<float> row;      // the latest source row, resampled across
  std::vector<float> sums[2];  // result rows still open (a source row reaches at most two)
  int next_source = 0;         // the source row add_row takes next
  int next_result = 0;         // the first result row not yet written
  Pixels out;

  // Three channels (every JPEG, opaque PNGs): integers, several times faster than floats, and
  // down before across, so that the costly pass across runs on result rows only. A result row
  // sums source bytes times 14-bit shares (at most 255 << 14); it is kept with 8 fraction bits
  // (at most 255 << 8) for the pass across, whose sums stay within 255 << 22.
  bool fixed = false;
  std::vector<std::uint16_t> across_shares;
  std::vector<std::uint16_t> down_shares;
  std::vector<std::uint32_t> fixed_sums[2];  // source width, the result rows still open
  std::vector<std::uint16_t> fixed_row;      // source width, the row being finished

  // Blocks of a fixed length with unaliased pointers: the compiler vectorises these at -O2.
  static constexpr std::size_t kBlock = 16;

  static void start_sum(std::uint32_t* __restrict sum, const std::uint8_t* __restrict in,
                        std::uint32_t w, std::size_t n) {
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      for (std::size_t j = 0; j < kBlock; ++j) sum[i + j] = w * in[i + j];
    }
    for (; i < n; ++i) sum[i] = w * in[i];
  }

  static void add_to_sum(std::uint32_t* __restrict sum, const std::uint8_t* __restrict in,
                         std::uint32_t w, std::size_t n) {
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      for (std::size_t j = 0; j < kBlock; ++j) sum[i + j] += w * in[i + j];
    }
    for (; i < n; ++i) sum[i] += w * in[i];
  }

  static void to_eighth_bits(std::uint16_t* __restrict out, const std::uint32_t* __restrict sum,
                             std::size_t n) {
    constexpr int drop = kShareBits - 8;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      for (std::size_t j = 0; j < kBlock; ++j) {
        out[i + j] = static_cast<std::uint16_t>((sum[i + j] + (1u << (drop - 1))) >> drop);
      }
    }
    for (; i < n; ++i) out[i] = static_cast<std::uint16_t>((sum[i] + (1u << (drop - 1))) >> drop);
  }

  void write_fixed(int y, const std::uint32_t* sum) {
    to_eighth_bits(fixed_row.data(), sum, fixed_row.size());
    constexpr int shift = kShareBits + 8;
    constexpr std::uint32_t half = 1u << (shift - 1);
    std::uint8_t* o = out.data.data() + static_cast<std::size_t>(y) * target.width * 3;
    for (int x = 0; x < target.width; ++x, o += 3) {
      const auto xi = static_cast<std::size_t>(x);
      const std::uint16_t* w = across_shares.data() + across.offset[xi];
      const std::uint16_t* p = fixed_row.data() + static_cast<std::size_t>(across.first[xi]) * 3;
      std::uint32_t r = half, g = half, b = half;
      for (int k = 0; k < across.count[xi]; ++k, p += 3) {
        r += std::uint32_t{w[k]} * p[0];
        g += std::uint32_t{w[k]} * p[1];
        b += std::uint32_t{w[k]} * p[2];
      }
      o[0] = static_cast<std::uint8_t>(r >> shift);
      o[1] = static_cast<std::uint8_t>(g >> shift);
      o[2] = static_cast<std::uint8_t>(b >> shift);
    }
  }

  void add_fixed(const std::uint8_t* in, int y) {
    const std::size_t n = fixed_row.size();
    for (int r = next_result; r < target.height; ++r) {
      const auto ri = static_cast<std::size_t>(r);
      const int first = down.first[ri];
      if (first > y) break;
      std::uint32_t* sum = fixed_sums[r & 1].data();
      const std::uint32_t w = down_shares[static_cast<std::size_t>(down.offset[ri] + y - first)];
      if (first == y) {
        start_sum(sum, in, w, n);
      } else {
        add_to_sum(sum, in, w, n);
      }
      if (y == first + down.count[ri] - 1) {
        write_fixed(r, sum);
        next_result = r + 1;
      }
    }
  }

  std::vector<float>& sum_of(int result_row) { return sums[result_row & 1]; }

  void resample(const std::uint8_t* in) {
    for (int x = 0; x < target.width; ++x) {
      const auto xi = static_cast<std::size_t>(x);
      const float* w = across.weights.data() + across.offset[xi];
      const std::uint8_t* p = in + static_cast<std::size_t>(across.first[xi]) * ch;
      float acc[4] = {0, 0, 0, 0};
      if (ch == 4) {
        // Colour weighted by alpha; divided out when the result row is written.
        for (int k = 0; k < across.count[xi]; ++k, p += 4) {
          const float wa = w[k] * p[3];
          acc[0] += wa * p[0];
          acc[1] += wa * p[1];
          acc[2] += wa * p[2];
          acc[3] += wa;
        }
      } else if (ch == 3) {
        for (int k = 0; k < across.count[xi]; ++k, p += 3) {
          acc[0] += w[k] * p[0];
          acc[1] += w[k] * p[1];
          acc[2] += w[k] * p[2];
        }
      } else {
        for (int k = 0; k < across.count[xi]; ++k, p += ch) {
          for (int c = 0; c < ch; ++c) acc[c] += w[k] * p[c];
        }
      }
      for (int c = 0; c < ch; ++c) row[xi * ch + static_cast<std::size_t>(c)] = acc[c];
    }
  }

  void write(int y, const std::vector<float>& sum) {
    std::uint8_t* o = out.data.data() + static_cast<std::size_t>(y) * sum.size();
    const auto byte = [](float v) {
      return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    };
    if (ch != 4) {
      for (std::size_t i = 0; i < sum.size(); ++i) o[i] = byte(sum[i]);
      return;
    }
    for (std::size_t i = 0; i < sum.size(); i += 4) {
      const float a = sum[i + 3];
      for (std::size_t c = 0; c < 3; ++c) o[i + c] = a > 0 ? byte(sum[i + c] / a) : 0;
      o[i + 3] = byte(a);
    }
  }

  void add(const std::uint8_t* in) {
    const int y = next_source++;
    if (y >= source.height) return;
    if (fixed) return add_fixed(in, y);
    resample(in);
    for (int r = next_result; r < target.height; ++r) {
      const auto ri = static_cast<std::size_t>(r);
      const int first = down.first[ri];
      if (first > y) break;
      std::vector<float>& sum = sum_of(r);
      if (first == y) std::fill(sum.begin(), sum.end(), 0.0f);
      const float w = down.weights[static_cast<std::size_t>(down.offset[ri] + y - first)];
      for (std::size_t i = 0; i < row.size(); ++i) sum[i] += w * row[i];
      if (y == first + down.count[ri] - 1) {
        write(r, sum);
        next_result = r + 1;
      }
    }
  }
};

RowShrinker::RowShrinker(ImageSize source, ImageSize target, int channels)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.source = source;
  s.target = target;
  s.ch = channels;
  s.across = area_taps(source.width, target.width);
  s.down = area_taps(source.height, target.height);
  const std::size_t row_floats = static_cast<std::size_t>(target.width) * channels;
  s.fixed = channels == 3;
  if (s.fixed) {
    s.across_shares = fixed_shares(s.across);
    s.down_shares = fixed_shares(s.down);
    const std::size_t source_row = static_cast<std::size_t>(source.width) * channels;
    s.fixed_row.resize(source_row);
    s.fixed_sums[0].resize(source_row);
    s.fixed_sums[1].resize(source_row);
  } else {
    s.row.resize(row_floats);
    s.sums[0].resize(row_floats);
    s.sums[1].resize(row_floats);
  }
  s.out = Pixels{target.width, target.height, channels, {}};
  s.out.data.resize(static_cast<std::size_t>(target.height) * row_floats);
}

RowShrinker::~RowShrinker() = default;

void RowShrinker::add_row(const std::uint8_t* row) {
  state_->add(row);
}

int RowShrinker::rows_added() const {
  return std::min(state_->next_source, state_->source.height);
}

Pixels RowShrinker::finish() {
  State& s = *state_;
  if (s.next_source < s.source.height) {
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(s.source.width) * s.ch);
    while (s.next_source < s.source.height) s.add(zeros.data());
  }
  return std::move(s.out);
}

Pixels shrink_to(const Pixels& source, ImageSize target) {
  RowShrinker shrinker({source.width, source.height}, target, source.channels);
  const std::size_t stride = static_cast<std::size_t>(source.width) * source.channels;
  for (int y = 0; y < source.height; ++y) {
    shrinker.add_row(source.data.data() + static_cast<std::size_t>(y) * stride);
  }
  return shrinker.finish();
}

Pixels apply_orientation(Pixels source, int orientation) {
  if (orientation < 2 || orientation > 8) return source;
  const int w = source.width;
  const int h = source.height;
  const int ch = source.channels;
  const bool swap = orientation >= 5;
  Pixels out{swap ? h : w, swap ? w : h, ch, {}};
  out.data.resize(source.data.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // Where the result pixel (x, y) comes from in the stored image.
      int sx = x;
      int sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;  // mirrored left to right
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;  // half turn
        case 4:
          sy = h - 1 - y;
          break;  // mirrored top to bottom
        case 5:
          sx = y;
          sy = x;
          break;  // transposed
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;  // quarter turn clockwise
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;  // transversed
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;  // quarter turn anticlockwise
      }
      const std::uint8_t* p = source.data.data() + (static_cast<std::size_t>(sy) * w + sx) * ch;
      std::uint8_t* q = out.data.data() + (static_cast<std::size_t>(y) * out.width + x) * ch;
      std::copy(p, p + ch, q);
    }
  }
  return out;
}

}  // namespace pellory
