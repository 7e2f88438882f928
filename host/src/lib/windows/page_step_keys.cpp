#include "lib/windows/page_step_keys.h"

#include <cctype>

namespace pellory {

namespace {

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
}

// A quoted JavaScript string at `at` (its opening quote), unescaped for the few escapes a key
// name may need; `at` moves past it. False for anything else.
bool read_string(std::string_view text, std::size_t& at, std::string& out) {
  if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) return false;
  const char quote = text[at++];
  out.clear();
  while (at < text.size() && text[at] != quote) {
    char c = text[at++];
    if (c == '\n') return false;
    if (c == '\\') {
      if (at >= text.size()) return false;
      c = text[at++];
      if (c != '\\' && c != '\'' && c != '"') return false;  // not a key name of ours
    }
    out.push_back(c);
  }
  if (at >= text.size()) return false;
  ++at;
  return true;
}

bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

}  // namespace

std::vector<std::string> next_step_keys(std::string_view key_script) {
  std::vector<std::string> keys;
  constexpr std::string_view kMap = "new Map([";
  const std::size_t map = key_script.find(kMap);
  if (map == std::string_view::npos) return keys;
  const std::size_t map_end = key_script.find("]);", map);
  if (map_end == std::string_view::npos) return keys;
  const std::string_view body = key_script.substr(0, map_end);
  std::size_t at = map + kMap.size();
  std::string name;
  // Each entry "[<string>, <handler>]"; only the ones whose handler is `next` itself count.
  while ((at = body.find('[', at)) != std::string_view::npos) {
    ++at;
    skip_space(body, at);
    if (!read_string(body, at, name)) continue;
    skip_space(body, at);
    if (at >= body.size() || body[at] != ',') continue;
    ++at;
    skip_space(body, at);
    constexpr std::string_view kNext = "next";
    if (body.substr(at, kNext.size()) != kNext) continue;
    at += kNext.size();
    if (at < body.size() && ident_char(body[at])) continue;  // nextPage, next2...
    skip_space(body, at);
    if (at < body.size() && body[at] == ']' && !name.empty()) keys.push_back(name);
  }
  return keys;
}

}  // namespace pellory
