/*
 * Tests ZVKNotificationServiceExtension end to end with host fakes. didReceive makes a mutable
 * copy of the received content and localizes the copy's body from the payload. It stores the
 * handler and the copy, then calls the handler. serviceExtensionTimeWillExpire later hands the
 * stored copy to the stored handler. The fixture installs a bundle with an en table, a locale and
 * a formatter factory that records the formatter it makes. The tests also cover logging, the
 * version lookup, failed copies, and the order in which stored values are released.
 */
#include "kit/notification_service_extension.h"

#include <gtest/gtest.h>

#include "kit/notification_payload.h"
#include "tests/support/host_environment.h"
#include "tests/support/host_fakes.h"
#include "tests/support/log_capture.h"

namespace {

// Counts requestIdentifier calls, which shows whether the extension labelled its messages with the
// request's own identifier or with an activity identifier.
class CountingRequest : public HostNotificationRequest {
 public:
  using HostNotificationRequest::HostNotificationRequest;
  std::string requestIdentifier() const override {
    ++identifierReads;
    return HostNotificationRequest::requestIdentifier();
  }
  // Mutable because it is incremented inside the const override.
  mutable int identifierReads = 0;
};

// Records every handler call of one request.
struct Handler {
  // Every content passed to the handler, in call order; a null call is recorded too.
  std::vector<std::shared_ptr<HostNotificationContent>> calls;
  // The lambda captures this, so the Handler must outlive every call the service makes through the
  // stored handler.
  ContentHandler handler() {
    return [this](std::shared_ptr<HostNotificationContent> c) { calls.push_back(std::move(c)); };
  }
};

class ServiceTest : public ::testing::Test {
 protected:
  // The factory keeps only a raw pointer in formatter_, while the returned shared_ptr owns the
  // formatter. formatter_ therefore points at the latest formatter the factory made and is valid
  // only while that formatter lives.
  ServiceTest() {
    environment_.setBundle(makeBundle(HostValue::text("2.5.1")))
        .setLocale("en")
        .setNumberFormatterFactory([this] {
          auto formatter = std::make_shared<RecordingFormatter>();
          formatter_ = formatter.get();
          return formatter;
        });
  }

  // With no version, the info dictionary has no ShortVersionString at all, which gives the
  // "missing" case. The single en table maps Greeting to "Hello %s".
  static std::shared_ptr<HostResourceBundle> makeBundle(std::optional<HostValue> version) {
    HostDictionaryBuilder info;
    if (version) info.set("ShortVersionString", *version);
    return std::make_shared<CountingBundle>(
        std::map<std::string, HostResourceBundle::Table>{{"en", {{"Greeting", "Hello %s"}}}},
        std::move(info).build());
  }

  // Fixed title, body and badge let tests compare whole field sets; copy picks how the content
  // answers a copy request: mutableCopy by default, while none and immutable act as failed copies.
  static std::shared_ptr<TestContent> content(
      std::vector<std::pair<std::string, HostValue>> userInfo,
      TestContent::Copy copy = TestContent::Copy::mutableCopy) {
    HostContentFields fields = withUserInfo(dictionary(std::move(userInfo)));
    fields.title = "Title";
    fields.body = "Original body";
    fields.badge = 4;
    return std::make_shared<TestContent>(std::move(fields), copy);
  }

  static std::shared_ptr<CountingRequest> request(std::shared_ptr<HostNotificationContent> c,
                                                  std::string id = "r-1") {
    return std::make_shared<CountingRequest>(std::move(id), std::move(c));
  }

  // A payload whose format key is Greeting with one argument, so with the en table the localized
  // body is "Hello " plus the name, for example "Hello Ana".
  static std::vector<std::pair<std::string, HostValue>> greeting(std::string name) {
    return {{ZVKUserNotificationFormatStringKey, text("Greeting")},
            {ZVKUserNotificationFormatStringArgsKey, list({text(std::move(name))})}};
  }

  HostEnvironment environment_;
  // Set by the factory; FormatterIsMadeOnce asserts it is non-null right after constructing the
  // service, so the formatter exists before any request.
  RecordingFormatter* formatter_ = nullptr;
};

// The handler gets the copy, which is also what bestAttemptContent holds. Only its body differs
// from the received content, and the received content keeps "Original body".
TEST_F(ServiceTest, LocalizedBodyReplacesOnlyTheBodyOfTheCopy) {
  LogCapture& log = environment_.captureLog(HostLogLevel::default_);
  ZVKNotificationServiceExtension service;
  auto received = content(greeting("Ana"));
  Handler h;
  service.didReceive(request(received), h.handler());

  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_NE(h.calls[0], received);
  EXPECT_EQ(h.calls[0], service.bestAttemptContent());
  HostContentFields want = received->fields();
  want.body = "Hello Ana";
  EXPECT_EQ(h.calls[0]->fields(), want);
  EXPECT_EQ(received->fields().body, "Original body");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "default: Notification request received. Extension version: 2.5.1, request "
                "identifier: r-1",
                "default: Replacing notification body with localized content for r-1"}));
}

// Empty user info yields no localization: the handler gets empty fields, meaning a suppressed
// notification. The copy is still stored, so a later expiry delivers it with the original body.
TEST_F(ServiceTest, UnusablePayloadSuppressesAndExpiryLaterDeliversTheUntouchedCopy) {
  LogCapture& log = environment_.captureLog(HostLogLevel::default_);
  ZVKNotificationServiceExtension service;
  Handler h;
  service.didReceive(request(content({})), h.handler());

  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_TRUE(h.calls[0]->fields().isEmpty());
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "default: Notification request received. Extension version: 2.5.1, request "
                "identifier: r-1",
                "error: Notification r-1 missing ZVKUserNotificationFormatStringKey in user info: "
                "<redacted>",
                "default: Unable to localize notification r-1. Suppressing notification."}));

  service.serviceExtensionTimeWillExpire();
  ASSERT_EQ(h.calls.size(), 2u);
  EXPECT_EQ(h.calls[1]->fields().body, "Original body");
}

// Captured at the default capture level, so all five messages are checked, and each must carry the
// copy's activity identifier. requestIdentifier is never called.
TEST_F(ServiceTest, ActivityIdentifierIsReadFromTheCopyAndLabelsEveryMessage) {
  LogCapture& log = environment_.captureLog();
  ZVKNotificationServiceExtension service;
  // The copy gains an activity identifier and loses the format key: the
  // identifier must come from the copy, the localization from the original.
  auto received = content(greeting("Ana"));
  // The copy's user info is replaced, so a working body of "Hello Ana" shows the localization
  // payload was read from the received content, not the copy.
  received->onCopy = [](TestContent& copy) {
    copy.setUserInfo(*dictionary({{ZVKActivityNotificationUniqueIdentifierString,
                                   text("activity-9")}})
                          .asDictionary());
  };
  auto req = request(received);
  Handler h;
  service.didReceive(req, h.handler());

  EXPECT_EQ(req->identifierReads, 0);
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0]->fields().body, "Hello Ana");
  for (const CapturedMessage& m : log.messages()) {
    SCOPED_TRACE(m.rendered);
    EXPECT_NE(m.rendered.find("activity-9"), std::string::npos);
  }
  EXPECT_EQ(log.messages().size(), 5u);
}

// An integer activity identifier is ignored: the request's identifier is read once and names the
// log line instead.
TEST_F(ServiceTest, ActivityIdentifierThatIsNotTextIsIgnored) {
  LogCapture& log = environment_.captureLog(HostLogLevel::default_);
  ZVKNotificationServiceExtension service;
  auto userInfo = greeting("Ana");
  userInfo.emplace_back(ZVKActivityNotificationUniqueIdentifierString, integer(42));
  auto req = request(content(userInfo), "own-id");
  Handler h;
  service.didReceive(req, h.handler());
  EXPECT_EQ(req->identifierReads, 1);
  EXPECT_EQ(log.lines().back(),
            "default: Replacing notification body with localized content for own-id");
}

// Both copy failures must act alike: the received content goes back unchanged, its payload is
// never read, and only the error line follows the received line.
TEST_F(ServiceTest, FailedCopyDeliversTheReceivedContentItself) {
  for (TestContent::Copy failure : {TestContent::Copy::none, TestContent::Copy::immutable}) {
    SCOPED_TRACE(static_cast<int>(failure));
    LogCapture& log = environment_.captureLog(HostLogLevel::default_);
    ZVKNotificationServiceExtension service;
    auto userInfo = greeting("Ana");
    userInfo.emplace_back(ZVKActivityNotificationUniqueIdentifierString, text("activity-9"));
    auto received = content(userInfo, failure);
    Handler h;
    service.didReceive(request(received, "own-id"), h.handler());

    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0], received);
    EXPECT_EQ(received->fields().body, "Original body");
    EXPECT_EQ(received->payloadReads, 0);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "default: Notification request received. Extension version: 2.5.1, request "
                  "identifier: own-id",
                  "error: Unable to create mutable copy of the content for notification own-id. "
                  "Returning the original content."}));

    // A handler is stored but no copy: expiry calls nothing.
    service.serviceExtensionTimeWillExpire();
    // Still one call: no copy was stored, so expiry has nothing to deliver.
    EXPECT_EQ(h.calls.size(), 1u);
  }
}

// With no handler or copy stored, expiry writes only its log line.
TEST_F(ServiceTest, ExpiryBeforeAnyRequestOnlyLogs) {
  LogCapture& log = environment_.captureLog(HostLogLevel::default_);
  ZVKNotificationServiceExtension service;
  service.serviceExtensionTimeWillExpire();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"default: Service extension time has expired"});
}

// The second request overwrites the stored handler and copy: expiry calls only the second handler,
// with its "Hello Bo" copy, and the first stays at one call.
TEST_F(ServiceTest, SecondRequestReplacesHandlerAndCopy) {
  ZVKNotificationServiceExtension service;
  Handler first, second;
  service.didReceive(request(content(greeting("Ana"))), first.handler());
  service.didReceive(request(content(greeting("Bo"))), second.handler());
  service.serviceExtensionTimeWillExpire();
  EXPECT_EQ(first.calls.size(), 1u);
  ASSERT_EQ(second.calls.size(), 2u);
  EXPECT_EQ(second.calls[1]->fields().body, "Hello Bo");
}

// Only a text ShortVersionString is used; a missing one, a number, or no bundle at all gives
// "UnknownVersion". Each case sets its bundle on a fresh HostEnvironment.
TEST_F(ServiceTest, VersionComesFromTheBundleOnlyWhenItIsText) {
  const struct {
    const char* name;
    std::optional<HostValue> version;
    const char* want;
  } kCases[] = {{"text", text("3.1"), "3.1"},
                {"missing", std::nullopt, "UnknownVersion"},
                {"number", integer(3), "UnknownVersion"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HostEnvironment environment;
    environment.setBundle(makeBundle(c.version));
    EXPECT_EQ(ZVKNotificationServiceExtension().versionString(), c.want);
  }
  HostEnvironment noBundle;
  noBundle.setBundle(nullptr);
  EXPECT_EQ(ZVKNotificationServiceExtension().versionString(), "UnknownVersion");
}

// The formatter is made once, when the service is constructed, with style 0 and no locale. Each
// didReceive then sets the current locale on that same formatter, so the calls record en, then
// de-DE.
TEST_F(ServiceTest, FormatterIsMadeOnceAndFollowsTheUserLocale) {
  ZVKNotificationServiceExtension service;
  ASSERT_NE(formatter_, nullptr);
  EXPECT_EQ(service.numberFormatter()->formatStyle(), 0);
  EXPECT_TRUE(formatter_->localesSet.empty());
  Handler h;
  service.didReceive(request(content(greeting("Ana"))), h.handler());
  environment_.setLocale("de-DE");
  service.didReceive(request(content(greeting("Ana"))), h.handler());
  EXPECT_EQ(formatter_->localesSet, (std::vector<std::string>{"en", "de-DE"}));
  EXPECT_EQ(service.numberFormatter().get(), formatter_);
}

// versionString is called only when the "request received" line is written: at error level that
// line is not captured and the version is read 0 times; at default it is read once.
TEST_F(ServiceTest, VersionIsReadOnlyWhenTheReceivedMessageIsWritten) {
  // Relies on versionString being overridable, so the count sees every call the service makes.
  struct CountingService : ZVKNotificationServiceExtension {
    std::string versionString() const override {
      ++versionReads;
      return ZVKNotificationServiceExtension::versionString();
    }
    mutable int versionReads = 0;
  };
  const struct {
    HostLogLevel level;
    int reads;
  } kCases[] = {{HostLogLevel::error, 0}, {HostLogLevel::default_, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(hostLogLevelName(c.level));
    environment_.captureLog(c.level);
    CountingService service;
    Handler h;
    service.didReceive(request(content(greeting("Ana"))), h.handler());
    EXPECT_EQ(service.versionReads, c.reads);
  }
}

// Each setter must store the new value before the previous one is released, so code run during
// that release already sees the replacement.
TEST_F(ServiceTest, StoringANewHandlerOrCopyHoldsItBeforeReleasingThePrevious) {
  ZVKNotificationServiceExtension service;
  std::vector<std::string> seen;
  {
    // A shared_ptr built from nullptr with a deleter still runs the deleter when its last owner
    // goes. This token therefore fires exactly when the old handler is destroyed. It calls
    // whatever handler is stored at that moment; if the new handler is stored, "new" is recorded,
    // otherwise "nothing stored".
    auto token = std::shared_ptr<void>(nullptr, [&](void*) {
      // The previous handler is going: the new one must already be stored.
      const std::optional<ContentHandler> stored = service.contentHandler();
      if (stored && *stored) {
        (*stored)(nullptr);
      } else {
        seen.push_back("nothing stored");
      }
    });
    service.setContentHandler(
        ContentHandler([token](std::shared_ptr<HostNotificationContent>) {}));
  }
  service.setContentHandler(
      ContentHandler([&](std::shared_ptr<HostNotificationContent>) { seen.push_back("new"); }));
  EXPECT_EQ(seen, std::vector<std::string>{"new"});

  auto second = std::make_shared<TestContent>(HostContentFields{});
  std::optional<std::shared_ptr<HostMutableNotificationContent>> storedAtRelease;
  {
    auto first = std::make_shared<TestContent>(HostContentFields{});
    // Records what is stored while the first copy is being destroyed; the expectation is that
    // second is already in place.
    first->onDestroy = [&] { storedAtRelease = service.bestAttemptContent(); };
    service.setBestAttemptContent(std::move(first));
  }
  service.setBestAttemptContent(second);
  ASSERT_TRUE(storedAtRelease.has_value());
  EXPECT_EQ(*storedAtRelease, second);
}

// Destroying the service releases the stored handler first, then the copy, then the formatter.
TEST_F(ServiceTest, DestructionReleasesHandlerThenCopyThenFormatter) {
  std::vector<std::string> released;
  {
    ZVKNotificationServiceExtension service;
    formatter_->onDestroy = [&] { released.push_back("formatter"); };
    auto received = content(greeting("Ana"));
    received->onCopy = [&](TestContent& copy) {
      copy.onDestroy = [&] { released.push_back("copy"); };
    };
    // The token is owned only by the handler lambda, so its deleter marks the moment the stored
    // handler is destroyed.
    auto token = std::shared_ptr<void>(nullptr, [&](void*) { released.push_back("handler"); });
    service.didReceive(request(received), [token](std::shared_ptr<HostNotificationContent>) {});
  }
  EXPECT_EQ(released, (std::vector<std::string>{"handler", "copy", "formatter"}));
}

}  // namespace
