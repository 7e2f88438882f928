// The parameters of a local-file URL's query, as the host reads them: "?key=value&..." after the
// encoded path, up to a fragment. Keys and values are taken as they stand (the page writes them
// plain); nothing is unescaped.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>

namespace pellory {

// The keys of a query with their values. The views point into the URL they were read from.
class QueryValues {
 public:
  // The value of `key`: "" for a key without "=", the last one for a key given twice; nullopt
  // when the query does not name it.
  std::optional<std::string_view> get(std::string_view key) const;
  void set(std::string_view key, std::string_view value) { values_.insert_or_assign(key, value); }

 private:
  std::map<std::string_view, std::string_view> values_;
};

// The query of `url`; empty when it has none.
QueryValues query_values(std::string_view url);

// `text` as a whole number when it is 1 to `max_digits` plain decimal digits (no sign, space or
// escape); nullopt otherwise.
std::optional<int> plain_number(std::string_view text, std::size_t max_digits);

}  // namespace pellory
