// When the session bus counts as findable: otherwise the libraries would launch one for us.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/windows/session_bus.h"

namespace pellory {
namespace {

TEST(SessionBus, FindableOnlyThroughTheAddressOrTheRuntimeFoldersSocket) {
  struct Case {
    std::optional<std::string_view> address, runtime_dir;
    bool socket_there;  // what the socket check says for the path asked
    bool findable;
    std::string asked;  // the path checked, empty when none may be
  };
  const Case cases[] = {
      {"unix:path=/run/user/0/bus", std::nullopt, false, true, ""},
      {"unix:path=/gone", "/run/user/0", false, true, ""},  // a set address is used as it is
      {"", "/run/user/0", true, true, "/run/user/0/bus"},   // empty counts as unset
      {std::nullopt, "/run/user/0", true, true, "/run/user/0/bus"},
      {std::nullopt, "/run/user/0/", true, true, "/run/user/0/bus"},
      {std::nullopt, "/run/user/0", false, false, "/run/user/0/bus"},
      {std::nullopt, std::nullopt, true, false, ""},
      {std::nullopt, "", true, false, ""},
      {std::nullopt, "relative/dir", true, false, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const bool findable = session_bus_findable(c.address, c.runtime_dir, [&](const std::string& p) {
      asked.push_back(p);
      return c.socket_there;
    });
    const std::string label = std::string(c.address.value_or("<unset>")) + " | " +
                              std::string(c.runtime_dir.value_or("<unset>"));
    EXPECT_EQ(findable, c.findable) << label;
    EXPECT_EQ(asked,
              c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked})
        << label;
  }
}

}  // namespace
}  // namespace pellory
