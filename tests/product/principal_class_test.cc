#include <gtest/gtest.h>

#include "host/notification_service_base.h"
#include "product/ov_notification_service_extension.h"

namespace {

TEST(PrincipalClassTest, IsRegisteredUnderItsModuleQualifiedName) {
  auto instance = HostClassRegistry::makeInstance(
      "OrvaneNotificationServiceExtension.OVNotificationServiceExtension");
  ASSERT_NE(instance, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<OVNotificationServiceExtension>(instance), nullptr);
  EXPECT_EQ(HostClassRegistry::makeInstance("OVNotificationServiceExtension"), nullptr);
}

}  // namespace
