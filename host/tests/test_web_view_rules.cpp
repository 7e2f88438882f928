// Rules the shell applies to every web view: where a window may navigate and which languages the
// page is told the user prefers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/app/web_view_rules.h"

namespace pellory {
namespace {

// The slash after the host is part of the rule: without it, "app.example.com" or "app@evil", where
// "app" is merely a user name, would match as a prefix.
TEST(WebViewRules, AWindowOnlyNavigatesWithinThePageScheme) {
  struct Case {
    const char* uri;
    bool allowed;
  };
  for (const Case& c :
       {Case{"pellory://app/index.html", true}, Case{"pellory://app/index.html#x", true},
        Case{"pellory://app/", true}, Case{"pellory://app", false},
        Case{"pellory://app.example.com/index.html", false},
        Case{"pellory://app@evil/index.html", false}, Case{"pellory://other/index.html", false},
        Case{"pellory-file://localhost/%2Ftmp%2Fa.png", false}, Case{"https://example.com/", false},
        Case{"file:///etc/passwd", false}, Case{"about:blank", false},
        Case{"data:text/html,hi", false}, Case{"", false}}) {
    EXPECT_EQ(may_navigate(c.uri), c.allowed) << c.uri;
  }
}

// Encoding and modifier are dropped and "_" becomes "-", so "de_DE.UTF-8" and "de_DE" both give
// "de-DE", which is listed once. "C" and "POSIX" name no language; when nothing else is left, the
// list is "en" and not empty.
TEST(WebViewRules, LocaleNamesBecomeLanguageTags) {
  using V = std::vector<std::string>;
  struct Case {
    V names;
    V tags;
  };
  for (const Case& c : {
           Case{{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de-DE", "de"}},
           Case{{"pt_BR.utf8@latin", "pt_BR", "pt", "C"}, {"pt-BR", "pt"}},
           Case{{"zh_CN", "zh", "en_US", "en", "C"}, {"zh-CN", "zh", "en-US", "en"}},
           Case{{"C.UTF-8", "C"}, {"en"}},
           Case{{"POSIX"}, {"en"}},
           Case{{}, {"en"}},
       }) {
    // Compares whole lists, so the order of preference counts too.
    EXPECT_EQ(preferred_languages(c.names), c.tags);
  }
}

}  // namespace
}  // namespace pellory
