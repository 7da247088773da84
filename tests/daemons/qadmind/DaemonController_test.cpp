// How a controller passes properties and states between the interface and
// the daemons.
#include "daemons/qadmind/DaemonController.h"

#include "daemons/manager/DaemonMessage.h"
#include "daemons/qadmind/AdminObject.h"

#include <gtest/gtest.h>

namespace {

using namespace admin;

// Checks the conversions of DaemonController and how it looks after its observers. ToValue turns
// an interface entry, whose value is text, into the typed value a daemon takes, and ToEntry goes
// the other way. ToValue lowers the case of the name but not of the value, so "ConfigDir" with
// "/Srv" becomes "configdir" with "/Srv". Text that is no number becomes 0, "yes" is not true, and
// the unknown type 9 gives an empty name and text. The last test follows references through a
// counting observer.
TEST(DaemonControllerTest, PropertiesAreConvertedAsTheDaemonsTakeThem) {
    struct Case {
        PropertyEntry sent;
        DaemonPropertyValue taken;
    } cases[] = {
        {{"Port", kUnsigned, "0"}, DaemonPropertyValue::Number("port", 0)},
        {{"Port", kUnsigned, "8080"}, DaemonPropertyValue::Number("port", 8080)},
        {{"Port", kUnsigned, "abc"}, DaemonPropertyValue::Number("port", 0)},
        {{"Server1.Enabled", kBoolean, "1"}, DaemonPropertyValue::Boolean("server1.enabled", true)},
        {{"Server1.Enabled", kBoolean, "yes"}, DaemonPropertyValue::Boolean("server1.enabled", false)},
        {{"ConfigDir", kString, "/Srv"}, DaemonPropertyValue::String("configdir", "/Srv")},
        {{"ConfigDir", 9, "/srv"}, DaemonPropertyValue::String("", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.name + "=" + c.sent.value);
        const DaemonPropertyValue value = DaemonController::ToValue(c.sent);
        EXPECT_EQ(value.name, c.taken.name);
        EXPECT_EQ(value.type, c.taken.type);
        EXPECT_EQ(value.number, c.taken.number);
        EXPECT_EQ(value.text, c.taken.text);
    }
}

TEST(DaemonControllerTest, ValuesAreReportedAsText) {
    EXPECT_EQ(DaemonController::ToEntry(DaemonPropertyValue::Boolean("on", true)),
              (PropertyEntry{"on", kBoolean, "1"}));
    EXPECT_EQ(DaemonController::ToEntry(DaemonPropertyValue::Boolean("on", false)),
              (PropertyEntry{"on", kBoolean, "0"}));
    // The largest 32-bit number shows that the text is written unsigned; a signed conversion would
    // give -1.
    EXPECT_EQ(DaemonController::ToEntry(DaemonPropertyValue::Number("Port", 4294967295u)),
              (PropertyEntry{"Port", kUnsigned, "4294967295"}));
    EXPECT_EQ(DaemonController::ToEntry(DaemonPropertyValue::String("Binary", "twserver")),
              (PropertyEntry{"Binary", kString, "twserver"}));
}

TEST(DaemonControllerTest, StatesMapOntoTheInterfacesStatus) {
    // The last row is a state outside the daemon states, which must become kUnknown instead of
    // being passed on as a number.
    const std::pair<uint32_t, StatusOfDaemon> table[] = {
        {kStateStartPending, kStartPending},
        {kStateRunning, kRunning},
        {kStatePausePending, kPausePending},
        {kStatePaused, kPaused},
        {kStateStopPending, kStopPending},
        {kStateStopped, kStopped},
        {99, kUnknown},
    };
    for (const auto& [state, status] : table) EXPECT_EQ(DaemonController::ToStatus(state), status) << state;
}

// An observer that counts its references.
class CountedObserver : public AdminObject<XObserver> {
public:
    explicit CountedObserver(int& released) : AdminObject(kXObserverDecl), released_(released) {}
    void notify(uint32_t) override {}
    // Counts the call before passing it on, because the base's release can end the object and
    // released_ is a member of it. The counter itself belongs to the test and has to outlive the
    // observer.
    int32_t release() override {
        ++released_;
        return AdminObject::release();
    }

private:
    int& released_;
};

TEST(DaemonControllerTest, ObserversAreKeptUnderTheirCookieAndReleasedAtTheEnd) {
    int released = 0;
    auto* observer = new CountedObserver(released);
    // The test's own reference keeps the observer alive after the controller has given back both
    // of its references, so the counts can still be checked.
    observer->acquire();
    auto* controller = new DaemonController("fake");
    controller->acquire();
    const uint32_t first = controller->addObserver(observer->Ifc());
    // The same observer may be added twice. Each time it gets another cookie and is held once
    // more, so each cookie accounts for one release.
    const uint32_t second = controller->addObserver(observer->Ifc());
    EXPECT_NE(first, second);
    // A null interface is not kept, and the cookie 0 says so.
    EXPECT_EQ(controller->addObserver(RoxIfc{nullptr, nullptr}), 0u);
    controller->removeObserver(first + second + 100);  // never handed out: nothing changes
    EXPECT_EQ(released, 0);
    controller->removeObserver(first);
    EXPECT_EQ(released, 1);
    // A used cookie is no longer known, so removing it again must not release the observer a
    // second time.
    controller->removeObserver(first);
    EXPECT_EQ(released, 1);
    controller->release();  // the controller goes and releases the second
    EXPECT_EQ(released, 2);
    observer->release();
}

}  // namespace
