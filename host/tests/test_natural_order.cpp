// The host's name order against the page's collator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/folders/natural_order.h"

namespace pellory {
namespace {

int sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(NaturalOrder, AgreesWithThePagesCollatorOnAsciiNames) {
  // Sorted by Node 20's Intl.Collator(undefined, {numeric: true, sensitivity: 'base'}) (ICU
  // 78.2, root collation); `same` marks a name that compares equal to the one before it.
  struct Name {
    std::string text;
    bool same;
  };
  const std::vector<Name> sorted = {
      {"_x", false},
      {"-x", false},
      {"(1).png", false},
      {"[1].png", false},
      {"~1.png", false},
      {"$1.png", false},
      {"1.png", false},
      {"01.png", true},
      {"2.png", false},
      {"10.png", false},
      {"99999999999999999999.png", false},
      {"100000000000000000000.png", false},
      {"a", false},
      {"A", true},
      {"a_b.png", false},
      {"a.b.png", false},
      {"a0", false},
      {"a00", true},
      {"a1b", false},
      {"a01b2", false},
      {"a1b9", false},
      {"a1b10", false},
      {"ab.png", false},
      {"aB.png", true},
      {"img 4.jpg", false},
      {"IMG_0001.JPG", false},
      {"img_0002.jpg", false},
      {"img-0003.jpg", false},
      {"img.png", false},
      {"img0.png", false},
      {"img00.png", true},
      {"Img1.png", false},
      {"img9.png", false},
      {"img10.png", false},
      {"photo 2 (copy).jpg", false},
      {"photo 2.jpg", false},
      {"photo 10.jpg", false},
      {"photo+1.jpg", false},
      {"x", false},
      {"z", false},
      {"Z1", false},
  };
  // Every pair, both ways: equal within a run of `same`, else in list order.
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(natural_compare(sorted[i].text, sorted[i].text), 0) << sorted[i].text;
    bool equal = true;
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      equal = equal && sorted[j].same;
      const int want = equal ? 0 : -1;
      EXPECT_EQ(sign(natural_compare(sorted[i].text, sorted[j].text)), want)
          << sorted[i].text << " vs " << sorted[j].text;
      EXPECT_EQ(sign(natural_compare(sorted[j].text, sorted[i].text)), -want)
          << sorted[j].text << " vs " << sorted[i].text;
    }
  }
}

TEST(NaturalOrder, BeyondAsciiComesAfterTheLetters) {
  // The collator puts é beside e; the host does not try, and the page sorts such a folder itself.
  EXPECT_GT(natural_compare("\xc3\xa9t\xc3\xa9.png", "zoo.png"), 0);
  EXPECT_LT(natural_compare("\xc3\xa0", "\xc3\xa9"), 0);
  EXPECT_EQ(natural_compare("\xe6\x97\xa5", "\xe6\x97\xa5"), 0);
}

}  // namespace
}  // namespace pellory
