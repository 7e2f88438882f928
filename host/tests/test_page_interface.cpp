// The page-interface script (host/src/shell/bridge.js) repeats a few of the host's facts in the
// page's language; these tests hold the two together.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/app/app_config.h"
#include "lib/channel/shell_services.h"
#include "lib/folders/file_url.h"

namespace pellory {
namespace {

std::string bridge_script() {
  std::ifstream file(PELLORY_BRIDGE_JS);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A name missing from either side would only be refused when the page calls it.
TEST(PageInterface, CallsExactlyTheServiceTablesServices) {
  const std::string script = bridge_script();
  ASSERT_FALSE(script.empty()) << PELLORY_BRIDGE_JS;
  std::set<std::string> called;
  const std::regex quoted(R"re(call\('([A-Za-z]+\.[A-Za-z]+)')re");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), quoted);
       it != std::sregex_iterator(); ++it) {
    called.insert((*it)[1].str());
  }
  const std::vector<std::string> names = shell_services().names();
  EXPECT_EQ(called, std::set<std::string>(names.begin(), names.end()));
  EXPECT_EQ(names.size(), 15u);
}

TEST(PageInterface, LocalFileUrlsUseTheSchemeThePolicyAdmits) {
  const std::string script = bridge_script();
  ASSERT_FALSE(script.empty()) << PELLORY_BRIDGE_JS;
  EXPECT_NE(script.find("'" + std::string(kFileUrlPrefix) + "' + encodeURIComponent("),
            std::string::npos);
  const std::string policy(config::content_security_policy());
  const std::string admitted = " " + std::string(kFileScheme) + ":";
  for (const char* directive : {"img-src 'self'", "connect-src 'self'"}) {
    SCOPED_TRACE(directive);
    const auto start = policy.find(directive);
    ASSERT_NE(start, std::string::npos);
    const auto end = policy.find(';', start);
    EXPECT_NE(policy.substr(start, end - start).find(admitted), std::string::npos);
  }
}

}  // namespace
}  // namespace pellory
