// Reading a local-file URL's query: which value a key has, and what counts as a plain number.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "lib/pictures/url_query.h"

namespace pellory {
namespace {

TEST(UrlQuery, ValuesOfKeys) {
  struct Case {
    std::string url;
    std::string key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"pellory-file://localhost/%2Fa.jpg", "w", std::nullopt},
      {"pellory-file://localhost/%2Fa.jpg?w=5&h=6", "h", "6"},
      {"pellory-file://localhost/%2Fa.jpg?w=5&w=7", "w", "7"},  // the last counts
      {"pellory-file://localhost/%2Fa.jpg?w&h=6", "w", ""},
      {"pellory-file://localhost/%2Fa.jpg?w=&h=6", "w", ""},
      {"pellory-file://localhost/%2Fa.jpg?w=a=b", "w", "a=b"},  // the first "=" splits
      {"pellory-file://localhost/%2Fa.jpg?&&w=5&", "w", "5"},
      {"pellory-file://localhost/%2Fa.jpg?ww=5", "w", std::nullopt},
      {"pellory-file://localhost/%2Fa.jpg?w=5#h=6", "h", std::nullopt},  // a fragment ends it
      {"pellory-file://localhost/%2Fa.jpg#?w=5", "w", std::nullopt},
      {"pellory-file://localhost/%2Fa.jpg?x=1?w=5", "x", "1?w=5"},
  };
  for (const Case& c : cases) {
    const auto got = query_values(c.url).get(c.key);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.url;
    if (got) {
      EXPECT_EQ(std::string(*got), *c.value) << c.url;
    }
  }
}

TEST(UrlQuery, PlainNumbers) {
  struct Case {
    std::string_view text;
    std::size_t digits;
    std::optional<int> value;
  };
  const Case cases[] = {
      {"0", 1, 0},
      {"12345", 5, 12345},
      {"123456", 5, std::nullopt},
      {"", 5, std::nullopt},
      {"-1", 5, std::nullopt},
      {"+1", 5, std::nullopt},
      {" 1", 5, std::nullopt},
      {"1.5", 5, std::nullopt},
      {"%31", 5, std::nullopt},
      {"007", 3, 7},
      {"999999999", 9, 999999999},
      {"1234567890", 10, std::nullopt},  // more than an int holds is never asked for
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_number(c.text, c.digits), c.value) << c.text;
  }
}

}  // namespace
}  // namespace pellory
