#include "host/notification_service_base.h"

#include <map>
#include <utility>

void HostNotificationServiceBase::didReceive(std::shared_ptr<HostNotificationRequest> request,
                                             ContentHandler withContentHandler) {
  withContentHandler(request->notificationContent());
}

namespace {

// Constructed on first use and never destroyed, so registrars running in
// other translation units' static initializers (in any order) and lookups
// during static destruction both find it alive.
std::map<std::string, HostClassRegistry::Factory, std::less<>>& registry() {
  static auto* classes = new std::map<std::string, HostClassRegistry::Factory, std::less<>>();
  return *classes;
}

}  // namespace

bool HostClassRegistry::registerClass(std::string name, Factory factory) {
  return registry().emplace(std::move(name), std::move(factory)).second;
}

std::shared_ptr<HostNotificationServiceBase> HostClassRegistry::makeInstance(
    std::string_view name) {
  auto& classes = registry();
  auto it = classes.find(name);
  if (it == classes.end() || !it->second) return nullptr;
  return it->second();
}

bool HostClassRegistry::isRegistered(std::string_view name) {
  auto& classes = registry();
  auto it = classes.find(name);
  return it != classes.end() && it->second;
}

HostClassRegistry::Factory HostClassRegistry::exchangeClassForTesting(std::string name,
                                                                      Factory factory) {
  auto& classes = registry();
  auto [it, inserted] = classes.try_emplace(std::move(name));
  std::swap(it->second, factory);
  if (!it->second) classes.erase(it);
  return factory;  // what was registered before; empty when nothing was
}
