#include "lib/windows/stage_layout.h"

#include <algorithm>
#include <cmath>

#include "lib/pictures/rendition_query.h"

namespace pellory {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The value of the first declaration of `name` when it is "<digits>px"; nullopt otherwise.
std::optional<int> pixels_of(std::string_view css, std::string_view name) {
  std::size_t i = 0;
  for (std::size_t at = css.find(name); at != std::string_view::npos;
       at = css.find(name, at + name.size())) {
    // A whole property name: not the tail of a longer one, and followed by its colon.
    if (at > 0 && !is_space(css[at - 1]) && css[at - 1] != '{' && css[at - 1] != ';') continue;
    i = at + name.size();
    while (i < css.size() && is_space(css[i])) ++i;
    if (i < css.size() && css[i] == ':') break;
    i = 0;
  }
  if (i == 0) return std::nullopt;
  ++i;
  while (i < css.size() && is_space(css[i])) ++i;
  int value = 0;
  std::size_t digits = 0;
  for (; i < css.size() && css[i] >= '0' && css[i] <= '9' && digits < 6; ++i, ++digits) {
    value = value * 10 + (css[i] - '0');
  }
  if (digits == 0 || css.substr(i, 2) != "px") return std::nullopt;
  i += 2;
  while (i < css.size() && is_space(css[i])) ++i;
  if (i >= css.size() || (css[i] != ';' && css[i] != '}')) return std::nullopt;
  return value;
}

}  // namespace

std::optional<StageFrame> stage_frame_from_css(std::string_view css) {
  const auto toolbar = pixels_of(css, "--toolbar-h");
  const auto status = pixels_of(css, "--status-h");
  const auto side = pixels_of(css, "--sidebar-w");
  if (!toolbar || !status || !side) return std::nullopt;
  return StageFrame{*toolbar, *status, *side};
}

LayoutRect stage_in(ImageSize view, const StageFrame& frame) {
  // The page's grid: toolbar, stage, status bar in rows; stage and side panel in columns.
  const int width = std::max(0, view.width - frame.side_width);
  const int height = std::max(0, view.height - frame.toolbar_height - frame.status_height);
  return {0, static_cast<double>(frame.toolbar_height), static_cast<double>(width),
          static_cast<double>(height)};
}

ImageSize stage_box(const LayoutRect& stage, int device_scale) {
  const int r = std::max(1, device_scale);
  const auto side = [r](double css) {
    return static_cast<int>(std::min<double>(kMaxBoxSide, std::ceil(css * r)));
  };
  return {side(stage.width), side(stage.height)};
}

LayoutRect fitted_on(const LayoutRect& stage, ImageSize natural) {
  if (natural.width < 1 || natural.height < 1 || stage.width <= 0 || stage.height <= 0) return {};
  // The page's own arithmetic, in doubles as its script does it.
  const double scale = std::min({1.0, stage.width / natural.width, stage.height / natural.height});
  const double w = natural.width * scale;
  const double h = natural.height * scale;
  return {stage.x + (stage.width - w) / 2, stage.y + (stage.height - h) / 2, w, h};
}

}  // namespace pellory
