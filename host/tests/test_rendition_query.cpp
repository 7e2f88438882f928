// The rendition box asked for in a local-file URL's query.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/pictures/rendition_query.h"

namespace pellory {
namespace {

// In a refused row `box` is filler, since it is compared only when `ok` is true. In an accepted
// row nullopt means that the URL asks for no box.
struct Case {
  std::string query;  // appended to a file URL
  bool ok;
  std::optional<ImageSize> box;
};

// Both sides must be given together, in either order, as plain digits from 1 to 16384: 16384
// passes, while 16385 and 0 are refused. A sign, a space, a fraction or a percent escape is
// refused too, so "%31" is not read as 1.
TEST(RenditionQuery, BoxFromTheQuery) {
  const Case cases[] = {
      {"", true, std::nullopt},
      {"?", true, std::nullopt},
      {"?v=2", true, std::nullopt},  // other parameters alone: the original
      {"?w=1920&h=1080", true, ImageSize{1920, 1080}},
      {"?h=1080&w=1920", true, ImageSize{1920, 1080}},
      {"?w=256&h=256&v=3", true, ImageSize{256, 256}},
      {"?w=1&h=16384", true, ImageSize{1, 16384}},
      {"?w=100&h=100#frag", true, ImageSize{100, 100}},
      {"#?w=100&h=100", true, std::nullopt},  // in the fragment: not a query
      {"?w=1920", false, std::nullopt},
      {"?h=1080", false, std::nullopt},
      {"?w=0&h=10", false, std::nullopt},
      {"?w=16385&h=10", false, std::nullopt},
      {"?w=99999999999&h=10", false, std::nullopt},
      {"?w=-5&h=10", false, std::nullopt},
      {"?w=+5&h=10", false, std::nullopt},
      {"?w=5.5&h=10", false, std::nullopt},
      {"?w=&h=10", false, std::nullopt},
      {"?w&h=10", false, std::nullopt},
      {"?w=%31&h=10", false, std::nullopt},
      {"?w= 5&h=10", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = rendition_box("pellory-file://localhost/%2Fa%2Fb.jpg" + c.query);
    ASSERT_EQ(got.ok(), c.ok) << c.query;
    // A refused result holds no box, so its value is not read.
    if (c.ok) {
      EXPECT_EQ(got.value(), c.box) << c.query;
    }
  }
}

}  // namespace
}  // namespace pellory
