// GTK-free rules of the web views: where a window may navigate, and which languages the page
// is told the user prefers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellory {

// A window only ever shows the program's own pages: every navigation elsewhere is refused.
bool may_navigate(std::string_view uri);

// The locale names of the system ("de_DE.UTF-8", "de_DE", "de", "C") as language tags for the
// web view ("de-DE", "de"), most preferred first, without duplicates. "C" and "POSIX" carry no
// language; when nothing else is left the page is told "en".
std::vector<std::string> preferred_languages(const std::vector<std::string>& locale_names);

}  // namespace pellory
