/*
 * Shrinks an image row by row by area averaging, and turns stored pixels upright. Each source row
 * is resampled across to the target width, then added with its vertical share to the one or two
 * result rows it overlaps. A result row is turned into bytes as soon as its last source row is in,
 * so two rows of sums are enough. Rows must arrive top to bottom, and finish comes last because it
 * gives the result away. shrink_to drives these steps for an image already in memory.
 */
#include "lib/pixel_ops.h"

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

// Result pixel i covers the source span from i * step to (i + 1) * step, and each source pixel in
// it gets its overlap divided by step, so the shares of one result pixel add up to 1. With source
// 5 and target 2, step is 2.5: pixel 0 takes source pixels 0, 1, 2 at 0.4, 0.4, 0.2, and pixel 1
// takes 2, 3, 4 at 0.2, 0.4, 0.4.
Taps area_taps(int source, int target) {
  Taps t;
  t.first.resize(static_cast<std::size_t>(target));
  t.count.resize(static_cast<std::size_t>(target));
  t.offset.resize(static_cast<std::size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double from = i * step;
    // The product may round to just above the source size; the limits here and on `last` keep the
    // taps inside the source.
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

  // Rows r and r + 1 differ in the lowest bit, so two open rows never share a buffer. This rests
  // on the target being no taller than the source.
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
    // An opaque pixel of red 255 averaged evenly with a fully transparent one gives alpha 127.5,
    // stored as 128, and red 32512.5 / 127.5 = 255, so the transparent pixel does not darken the
    // colour. At alpha 0 there is nothing to divide by, and the colour becomes 0.
    for (std::size_t i = 0; i < sum.size(); i += 4) {
      const float a = sum[i + 3];
      for (std::size_t c = 0; c < 3; ++c) o[i + c] = a > 0 ? byte(sum[i + c] / a) : 0;
      o[i + 3] = byte(a);
    }
  }

  void add(const std::uint8_t* in) {
    const int y = next_source++;
    // Surplus rows are counted but otherwise ignored, which is why rows_added caps the count.
    if (y >= source.height) return;
    resample(in);
    for (int r = next_result; r < target.height; ++r) {
      const auto ri = static_cast<std::size_t>(r);
      const int first = down.first[ri];
      // Result rows start in order, so no later one needs this source row either.
      if (first > y) break;
      std::vector<float>& sum = sum_of(r);
      // The buffer may still hold the sums of row r - 2, so it is cleared when the first source
      // row of r arrives.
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
  s.row.resize(row_floats);
  s.sums[0].resize(row_floats);
  s.sums[1].resize(row_floats);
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
  // Rows that never came are added as zeros, so that the remaining result rows are still written:
  // black, or transparent with four channels. This also brings rows_added up to the full height,
  // so a caller who wants the real count must ask before finishing.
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
  // Walks the result and looks up the source, so each result pixel is set exactly once. With
  // orientation 6 and a stored 3x2 image the result is 2x3, and its top left pixel comes from
  // stored (0, 1), the bottom left.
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
