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

}  // namespace

Pixels shrink_to(const Pixels& source, ImageSize target) {
  const int ch = source.channels;
  Pixels out{target.width, target.height, ch, {}};
  out.data.resize(static_cast<std::size_t>(target.width) * target.height * ch);
  const Taps across = area_taps(source.width, target.width);
  const Taps down = area_taps(source.height, target.height);
  const std::size_t row_floats = static_cast<std::size_t>(target.width) * ch;
  std::vector<float> row(row_floats);
  std::vector<float> sum(row_floats);
  int row_of = -1;  // the source row `row` holds, resampled across

  const auto resample_row = [&](int y) {
    if (y == row_of) return;
    const std::uint8_t* in = source.data.data() + static_cast<std::size_t>(y) * source.width * ch;
    for (int x = 0; x < target.width; ++x) {
      const auto xi = static_cast<std::size_t>(x);
      const float* w = across.weights.data() + across.offset[xi];
      const std::uint8_t* p = in + static_cast<std::size_t>(across.first[xi]) * ch;
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < across.count[xi]; ++k, p += ch) {
        for (int c = 0; c < ch; ++c) acc[c] += w[k] * p[c];
      }
      for (int c = 0; c < ch; ++c) row[xi * ch + static_cast<std::size_t>(c)] = acc[c];
    }
    row_of = y;
  };

  for (int y = 0; y < target.height; ++y) {
    const auto yi = static_cast<std::size_t>(y);
    std::fill(sum.begin(), sum.end(), 0.0f);
    const float* w = down.weights.data() + down.offset[yi];
    for (int k = 0; k < down.count[yi]; ++k) {
      resample_row(down.first[yi] + k);
      for (std::size_t i = 0; i < row_floats; ++i) sum[i] += w[k] * row[i];
    }
    std::uint8_t* o = out.data.data() + yi * row_floats;
    for (std::size_t i = 0; i < row_floats; ++i) {
      o[i] = static_cast<std::uint8_t>(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f));
    }
  }
  return out;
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
