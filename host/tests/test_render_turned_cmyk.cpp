// CMYK JPEGs, which TurboJPEG declines and GdkPixbuf's loader decodes, turned by their EXIF
// orientation: sized like every other JPEG. A photo stored on its side must fill the box as it is
// shown, and its natural size is the shown one, also when it fits the box as it is.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/pictures/exif_orientation.h"
#include "lib/pictures/rendition_geometry.h"
#include "render/jpeg_codec.h"
#include "render/render_image.h"
#include "render_fixtures.h"

namespace pellory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A CMYK JPEG of one flat colour, with an EXIF orientation.
Bytes cmyk_jpeg(ImageSize stored, int orientation) {
  std::vector<unsigned char> cmyk(static_cast<std::size_t>(stored.width) * stored.height * 4);
  for (std::size_t i = 0; i < cmyk.size(); i += 4) cmyk[i] = 200, cmyk[i + 3] = 20;
  tjhandle c = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int status = tjCompress2(c, cmyk.data(), stored.width, 0, stored.height, TJPF_CMYK, &out,
                                 &size, TJSAMP_444, 90, 0);
  tjDestroy(c);
  if (status != 0) {
    ADD_FAILURE() << "cannot make a CMYK JPEG";
    tjFree(out);
    return {};
  }
  const Bytes jpeg(out, out + size);
  tjFree(out);
  return jpeg_with_orientation(jpeg, orientation);
}

TEST(RenderTurnedCmyk, FillsTheBoxAsShownAndReportsTheShownSize) {
  struct Case {
    ImageSize stored;
    int orientation;
    ImageSize box;
  };
  const Case cases[] = {
      {{80, 60}, 6, {60, 200}},   // stored wide, shown tall, in a tall box
      {{80, 60}, 8, {60, 200}},   // the other quarter turn
      {{90, 120}, 6, {70, 50}},   // stored tall, shown wide, in a wide box
      {{80, 60}, 6, {500, 500}},  // fits the box as it is
      {{80, 60}, 3, {40, 400}},   // half a turn: no axes swapped
      {{80, 60}, 1, {60, 200}},   // as stored
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.stored.width) + "x" +
                             std::to_string(c.stored.height) + " turn " +
                             std::to_string(c.orientation) + " in " + std::to_string(c.box.width) +
                             "x" + std::to_string(c.box.height);
    const Bytes file = cmyk_jpeg(c.stored, c.orientation);
    ASSERT_EQ(jpeg_exif_orientation(file), c.orientation) << name;
    const ImageSize shown = orientation_swaps_axes(c.orientation)
                                ? ImageSize{c.stored.height, c.stored.width}
                                : c.stored;
    const auto r = render_image(file, c.box);
    ASSERT_TRUE(r) << name << ": " << r.error();
    EXPECT_EQ(r.value().natural, shown) << name;
    ASSERT_EQ(image_natural_size(file).value(), shown) << name;
    if (r.value().original) {
      // Served as it is only when the engine needs neither a shrink nor a turn.
      EXPECT_EQ(c.orientation, 1) << name;
      EXPECT_EQ(fit_inside(shown, c.box), shown) << name;
      continue;
    }
    const auto size = jpeg_size(r.value().bytes);
    ASSERT_TRUE(size) << name;
    EXPECT_EQ(size.value(), fit_inside(shown, c.box)) << name;
  }
}

}  // namespace
}  // namespace pellory
