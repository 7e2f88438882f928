/*
 * Checks the gate in front of the page's service calls. permit_service() lets a call through when
 * the window's label, the page's address and the service name all fit, and otherwise returns an
 * error naming the service. One table of calls runs against a single PermissionSet, and each
 * refused row gets just one of the three wrong, so a failure points at the rule that broke. A
 * second test covers how service names are told from command names.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/channel/permissions.h"

namespace pellory {
namespace {

TEST(Permissions, ServicesOnlyForTheProgramsWindowsAndPages) {
  const PermissionSet permissions{{"main", "viewer-*"}, "pellory://app"};
  struct Case {
    std::string label, uri, service;
    bool allowed;
  };
  const std::string page = "pellory://app/index.html";
  const Case cases[] = {
      {"main", page, "window.setTitle", true},
      {"viewer-12", page, "window.setTitle", true},
      {"viewer-1", page, "window.setFullscreen", true},
      {"viewer-1", page, "window.isFullscreen", true},
      {"main", page, "dialog.open", true},
      {"main", page, "app.getVersion", true},
      {"main", page, "event.listen", true},
      {"main", page, "event.unlisten", true},
      {"viewer-3", page, "window.setShown", true},
      {"main", "pellory://app/other.html?x#y", "window.setTitle", true},
      // Refused services, whatever the window.
      {"main", page, "window.setSize", false},
      {"main", page, "window.create", false},
      {"main", page, "webview.create", false},
      {"main", page, "dialog.save", false},
      {"main", page, "dialog.message", false},
      {"main", page, "dialog.confirm", false},
      {"main", page, "window.setFocus", false},
      {"main", page, "window.settitle", false},
      // Other windows, and pages from anywhere else.
      {"mainx", page, "window.setTitle", false},
      {"Main", page, "window.setTitle", false},
      {"viewer", page, "window.setTitle", false},
      {"other-1", page, "window.setTitle", false},
      {"main", "https://example.com/", "window.setTitle", false},
      {"main", "https://example.com/", "window.setShown", false},
      {"main", "pellory://app", "window.setTitle", false},
      {"main", "pellory://app.example/index.html", "window.setTitle", false},
      {"main", "pellory://apple/index.html", "window.setTitle", false},
      {"main", "pellory-file://localhost/%2Ftmp%2Fx.svg", "window.setTitle", false},
      {"main", "about:blank", "window.setTitle", false},
      {"main", "", "window.setTitle", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " " + c.uri + " " + c.service);
    const auto permitted = permit_service(permissions, c.label, c.uri, c.service);
    EXPECT_EQ(permitted.ok(), c.allowed);
    // The text is the same whichever part was wrong, so it does not tell the caller whether
    // window, page or service was at fault.
    if (!c.allowed) {
      EXPECT_EQ(permitted.error(), "not allowed: " + c.service);
    }
  }
}

TEST(Permissions, DottedNamesAreServicesCommandsAreNot) {
  EXPECT_TRUE(is_service_name("window.setTitle"));
  // Only the form counts: a made-up dotted name passes here, though permit_service() may still
  // refuse it.
  EXPECT_TRUE(is_service_name("x.y"));
  EXPECT_FALSE(is_service_name("list_images"));
  EXPECT_FALSE(is_service_name("new_window"));
  EXPECT_FALSE(is_service_name(""));
}

}  // namespace
}  // namespace pellory
