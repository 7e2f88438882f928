/*
 * Splits a URL's query into keys and values and reads short decimal numbers from them. The
 * fragment is cut off first, so a "?" after "#" starts no query. The stored views point into the
 * caller's URL, which must outlive the result.
 */
#include "lib/pictures/url_query.h"

namespace pellory {

std::optional<std::string_view> QueryValues::get(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

QueryValues query_values(std::string_view url) {
  QueryValues out;
  const auto hash = url.find('#');
  if (hash != std::string_view::npos) url = url.substr(0, hash);
  const auto question = url.find('?');
  if (question == std::string_view::npos) return out;
  std::string_view query = url.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Without a further "&" the rest becomes empty, which ends the loop.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    out.set(pair.substr(0, eq), value);
  }
  return out;
}

// Leading zeros count as digits: "007" gives 7 with max_digits 3 but nullopt with 2.
std::optional<int> plain_number(std::string_view text, std::size_t max_digits) {
  // Nine digits at most still fit an int.
  if (text.empty() || text.size() > max_digits || max_digits > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace pellory
