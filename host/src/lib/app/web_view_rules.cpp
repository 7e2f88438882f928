/*
 * Stateless string rules: a prefix test on addresses, and a filter that turns locale names into
 * language tags.
 */
#include "lib/app/web_view_rules.h"

#include <algorithm>

#include "lib/app/app_config.h"

namespace pellory {

bool may_navigate(std::string_view uri) {
  std::string prefix = std::string(config::kPageOrigin) + "/";
  return uri.starts_with(prefix);
}

std::vector<std::string> preferred_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> tags;
  for (const std::string& name : locale_names) {
    // Codeset and modifier ("de_DE.UTF-8@euro") say nothing about the language.
    std::string tag = name.substr(0, name.find_first_of(".@"));
    // A name such as ".UTF-8" is empty once cut, so it is skipped like "C".
    if (tag.empty() || tag == "C" || tag == "POSIX") continue;
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  if (tags.empty()) tags.push_back("en");
  return tags;
}

}  // namespace pellory
