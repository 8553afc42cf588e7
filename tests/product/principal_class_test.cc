/*
 * Checks that the host class registry makes the product's notification service extension only
 * under its module-qualified name. It also checks that a HostEnvironment overrides registrations
 * within its own scope: environments nest, an inner one can mask a name with a null factory, and
 * each puts the registry back when it is destroyed.
 */
#include <gtest/gtest.h>

#include "host/notification_service_base.h"
#include "product/ov_notification_service_extension.h"
#include "tests/support/host_environment.h"

namespace {

TEST(PrincipalClassTest, IsRegisteredUnderItsModuleQualifiedName) {
  auto instance = HostClassRegistry::makeInstance(
      "OrvaneNotificationServiceExtension.OVNotificationServiceExtension");
  ASSERT_NE(instance, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<OVNotificationServiceExtension>(instance), nullptr);
  // The bare class name, without its module prefix, gives no instance.
  EXPECT_EQ(HostClassRegistry::makeInstance("OVNotificationServiceExtension"), nullptr);
}

TEST(PrincipalClassTest, ATestCanStandInForItAndTheRegistryIsPutBack) {
  const std::string name = OVNotificationServiceExtension::kRegisteredName;
  {
    HostEnvironment environment;
    environment
        .setClass(name, [] { return std::make_shared<HostNotificationServiceBase>(); })
        .setClass("Test.Extra", [] { return std::make_shared<HostNotificationServiceBase>(); });
    EXPECT_EQ(std::dynamic_pointer_cast<OVNotificationServiceExtension>(
                  HostClassRegistry::makeInstance(name)),
              nullptr);
    EXPECT_NE(HostClassRegistry::makeInstance("Test.Extra"), nullptr);
    {
      HostEnvironment unknown;
      // A null factory makes the name give nothing until this inner environment ends.
      unknown.setClass(name, nullptr);
      EXPECT_EQ(HostClassRegistry::makeInstance(name), nullptr);
    }
    EXPECT_NE(HostClassRegistry::makeInstance(name), nullptr);
  }
  EXPECT_NE(std::dynamic_pointer_cast<OVNotificationServiceExtension>(
                HostClassRegistry::makeInstance(name)),
            nullptr);
  // The extra name existed only through the environment, so it is gone once the environment ends.
  EXPECT_EQ(HostClassRegistry::makeInstance("Test.Extra"), nullptr);
  // Registration through the ordinary call still keeps the first class.
  EXPECT_FALSE(HostClassRegistry::registerClass(name, nullptr));
}

}  // namespace
