// Items stored by older versions: an event's or task's OwnerUid and
// OwnerName become the Owner participant, and an older participant's uid
// becomes the user's calendar URL, through the users of the server that
// reads them; what cannot be resolved is reported.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwProtocolEvent.h"
#include "core/items/TwProtocolTask.h"
#include "core/items/TwTask.h"
#include "core/items/TwUserDirectory.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwValueHolder.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

// Hands objects of older class versions to the current event, task and participant classes through
// AssignByName and checks what the upgrade makes of them. OldObject builds a source whose class
// carries a current name at a chosen version, with just the text properties a case needs.
// FakeDirectory answers the uid and name questions of the upgrade while a TwUserDirectoryScope has
// it installed, so it is declared before the scope and outlives it. The tests then read the owner
// or the uid, along with the lookup count or the recorded diagnostics where a case turns on them.
class FakeDirectory final : public TwUserDirectory {
public:
    // Knows the one uid U1. The call is counted before the comparison, so a miss counts as well,
    // and on a miss url is left as the caller had it.
    bool FindUserCalendarUrl(const UString& uid, UString& url) override {
        ++lookups;
        if (uid != UString(u"U1")) return false;
        url = UString(u".schedule://127.0.0.1/smith");
        return true;
    }
    bool FindUserName(const UString& uid, UString& name) override {
        ++lookups;
        if (uid != UString(u"U1")) return false;
        name = UString(u"Sam Smith");
        return true;
    }
    // Shared by both lookups, so zero means that neither the URL nor the name was asked for.
    int lookups = 0;
};

// An object of a class named like a current one at an older version, with
// the given texts.
class OldObject {
public:
    // Walks the texts twice: the class gets all its properties before the value is created from
    // it, and the second pass can then set each one by name.
    OldObject(const char16_t* className, uint32_t version, std::map<std::u16string, std::u16string> texts)
        : cls_(std::make_unique<TwGenericObjectClass>(UString(className), version)) {
        for (const auto& [name, text] : texts) cls_->AddProperty(UString(name), GetUStringType());
        CreateValue(cls_.get(), nullptr, &value_);
        for (const auto& [name, text] : texts) {
            TwValueHolder holder;
            InsertUString(holder, UString(text));
            Object().SetPropertyValueByPath(UString(name), holder);
        }
    }
    // The destructor's body runs before the members are destroyed, so cls_ is still there to
    // delete the value it created.
    ~OldObject() { DeleteValue(cls_.get(), value_); }
    const TwObject& Object() const { return *cls_->ObjectFromValue(value_); }
    TwObject& Object() { return *cls_->ObjectFromValue(value_); }

private:
    std::unique_ptr<TwGenericObjectClass> cls_;
    void* value_ = nullptr;
};

// The constant names the first version that is no longer converted, so one less is the newest
// version that still is. The version tests use both sides of this border.
constexpr uint32_t kOldEvent = TwScheduleItem::kEventOwnerFieldsBefore - 1;
constexpr uint32_t kOldTask = TwScheduleItem::kTaskOwnerFieldsBefore - 1;

// What the upgrade should leave in Owner. Role is 3 once an owner field holds text and 1 when both
// are absent or empty.
struct OwnerCase {
    const char* what;
    std::map<std::u16string, std::u16string> texts;
    const char16_t* url;  // null: absent
    uint16_t role;
    const char16_t* name;
};

// A stored name goes before the directory's: U1 with "Sam" stays "Sam", while U1 with an absent or
// empty name becomes "Sam Smith". An unknown uid such as U9 gives no URL but still makes an owner
// of role 3, with the stored name or an empty one.
TEST(ItemUpgradeTest, OldEventOwnerFieldsBecomeTheOwner) {
    const OwnerCase cases[] = {
        {"a user of the server", {{u"OwnerUid", u"U1"}, {u"Title", u"t"}}, u".schedule://127.0.0.1/smith", 3,
         u"Sam Smith"},
        {"a user with a stored name", {{u"OwnerUid", u"U1"}, {u"OwnerName", u"Sam"}}, u".schedule://127.0.0.1/smith",
         3, u"Sam"},
        {"no such user", {{u"OwnerUid", u"U9"}, {u"OwnerName", u"Old Name"}}, nullptr, 3, u"Old Name"},
        {"no such user, no name", {{u"OwnerUid", u"U9"}}, nullptr, 3, u""},
        {"no owner fields", {{u"Title", u"t"}}, nullptr, 1, u""},
        {"empty owner fields", {{u"OwnerUid", u""}, {u"OwnerName", u""}}, nullptr, 1, u""},
        {"empty name", {{u"OwnerUid", u"U1"}, {u"OwnerName", u""}}, u".schedule://127.0.0.1/smith", 3, u"Sam Smith"},
    };
    FakeDirectory directory;
    TwUserDirectoryScope scope(&directory);
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.what);
        OldObject old(u"TwEvent", kOldEvent, c.texts);
        TwEvent event;
        event.AssignByName(old.Object());
        if (c.url == nullptr) {
            EXPECT_EQ(event.Owner.ResourceUid.Get(), nullptr);
        } else {
            ASSERT_NE(event.Owner.ResourceUid.Get(), nullptr);
            EXPECT_EQ(*event.Owner.ResourceUid.Get(), UString(c.url));
        }
        EXPECT_EQ(event.Owner.Role, c.role);
        EXPECT_EQ(event.Owner.Name, UString(c.name));
        EXPECT_EQ(event.Owner.State, TwParticipantState::kNeedsAction);
        // The cases with a Title show that ordinary properties are still copied by name beside the
        // converted owner fields.
        if (c.texts.count(u"Title") != 0) {
            EXPECT_EQ(event.Title, UString(u"t"));
        }
    }
}

// Each class follows its own version limit, and the protocol classes follow that of the event or
// task they belong to. The row between the two versions gives a task the newest version that an
// event would still convert, and the task must leave it alone, so the limits cannot be swapped or
// merged.
TEST(ItemUpgradeTest, VersionRulesPerClass) {
    struct Case {
        const char* what;
        TwObject::Ptr target;
        const char16_t* oldClass;
        uint32_t version;
        bool converted;
    };
    // Creates a value of the class and hands the object to a TwObject::Ptr, which is why no
    // DeleteValue follows here as it does for the old objects.
    auto make = [](TwObjectClass* cls) {
        void* value = nullptr;
        CreateValue(cls, nullptr, &value);
        return TwObject::Ptr(cls->ObjectFromValue(value));
    };
    Case cases[] = {
        {"event below its version", make(GetTwEventClass()), u"TwEvent", kOldEvent, true},
        {"event at its version", make(GetTwEventClass()), u"TwEvent", kOldEvent + 1, false},
        {"task below its version", make(GetTwTaskClass()), u"TwTask", kOldTask, true},
        {"task at its version", make(GetTwTaskClass()), u"TwTask", kOldTask + 1, false},
        {"task between the two versions", make(GetTwTaskClass()), u"TwTask", kOldEvent, false},
        {"protocol task under the task rule", make(TwProtocolTask::Class()), u"TwProtocolTask", kOldTask, true},
        {"protocol event under the event rule", make(TwProtocolEvent::Class()), u"TwProtocolEvent", kOldEvent, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that lookups counts this assignment alone.
        FakeDirectory directory;
        TwUserDirectoryScope scope(&directory);
        OldObject old(c.oldClass, c.version, {{u"OwnerUid", u"U1"}});
        c.target->AssignByName(old.Object());
        // A cast to a reference throws when the target is no schedule item, so a wrong class in
        // the table fails here and is not read as something else.
        const auto& item = dynamic_cast<const TwScheduleItem&>(*c.target);
        EXPECT_EQ(item.Owner.Role, c.converted ? 3 : 1);
        // Below the limit the directory must be asked, and from the limit on it must not be. The
        // exact number of calls is left open, since a missing name can need a second one.
        EXPECT_EQ(directory.lookups != 0, c.converted);
    }
}

// No directory is installed here. The stored name and role 3 survive, the URL stays absent because
// nothing can resolve U1, and the uid appears in the diagnostics in quotes.
TEST(ItemUpgradeTest, WithoutItsServerTheOwnerIsKeptAsFarAsItCanBeAndReported) {
    test_support::DiagnosticRecorder diagnostics;
    OldObject old(u"TwEvent", kOldEvent, {{u"OwnerUid", u"U1"}, {u"OwnerName", u"Sam"}});
    TwEvent event;
    event.AssignByName(old.Object());
    EXPECT_EQ(event.Owner.Role, 3);
    EXPECT_EQ(event.Owner.Name, UString(u"Sam"));
    EXPECT_EQ(event.Owner.ResourceUid.Get(), nullptr);
    EXPECT_TRUE(diagnostics.Holds("\"U1\"")) << "the unresolved owner is named";
}

// Version 2 is converted and version 3 is current. At version 3 the text U1 is taken as it stands,
// although the directory could resolve it, because there the field already holds what the class
// expects.
TEST(ItemUpgradeTest, OldParticipantUidBecomesTheCalendarUrl) {
    struct Case {
        const char* what;
        uint32_t version;
        std::map<std::u16string, std::u16string> texts;
        const char16_t* expected;  // null: absent
    };
    const Case cases[] = {
        {"a user of the server", 2, {{u"ResourceUid", u"U1"}}, u".schedule://127.0.0.1/smith"},
        {"no such user", 2, {{u"ResourceUid", u"U9"}}, nullptr},
        {"current version", 3, {{u"ResourceUid", u"U1"}}, u"U1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDirectory directory;
        TwUserDirectoryScope scope(&directory);
        // ResourceUid is ?UString in the participant; the old class holds it
        // the same way.
        auto cls = std::make_unique<TwGenericObjectClass>(UString(u"TwParticipant"), c.version);
        cls->AddProperty(UString(u"ResourceUid"), GetOptionalType(GetUStringType()));
        cls->AddProperty(UString(u"Name"), GetUStringType());
        void* value = nullptr;
        CreateValue(cls.get(), nullptr, &value);
        TwObject& old = *cls->ObjectFromValue(value);
        TwValueHolder holder;
        // The holder carries a plain string although the property is optional; setting it by path
        // has to accept that.
        InsertUString(holder, UString(c.texts.at(u"ResourceUid")));
        old.SetPropertyValueByPath(UString(u"ResourceUid"), holder);
        // The same holder serves again, as an insert replaces what it held.
        InsertUString(holder, UString(u"N"));
        old.SetPropertyValueByPath(UString(u"Name"), holder);
        TwParticipant participant;
        participant.AssignByName(old);
        // Name shows that the assignment took place, so an absent uid below means that it was
        // dropped and not that nothing was copied.
        EXPECT_EQ(participant.Name, UString(u"N"));
        if (c.expected == nullptr) {
            EXPECT_EQ(participant.ResourceUid.Get(), nullptr);
        } else {
            ASSERT_NE(participant.ResourceUid.Get(), nullptr);
            EXPECT_EQ(*participant.ResourceUid.Get(), UString(c.expected));
        }
        DeleteValue(cls.get(), value);
    }
}

// Uses one old value for two situations. First its uid is unset and a directory is there, and
// nothing may be looked up; then the uid is U1 and no directory is there. The uid is then kept and
// reported, unlike one that a directory does not know, which becomes absent.
TEST(ItemUpgradeTest, OldParticipantWithoutUidOrServer) {
    auto cls = std::make_unique<TwGenericObjectClass>(UString(u"TwParticipant"), 2);
    cls->AddProperty(UString(u"ResourceUid"), GetOptionalType(GetUStringType()));
    void* value = nullptr;
    CreateValue(cls.get(), nullptr, &value);
    {
        // The inner block ends the directory's scope, so the second half runs without a server.
        FakeDirectory directory;
        TwUserDirectoryScope scope(&directory);
        TwParticipant participant;
        participant.AssignByName(*cls->ObjectFromValue(value));
        EXPECT_EQ(participant.ResourceUid.Get(), nullptr);
        EXPECT_EQ(directory.lookups, 0);
    }
    TwValueHolder holder;
    InsertUString(holder, UString(u"U1"));
    cls->ObjectFromValue(value)->SetPropertyValueByPath(UString(u"ResourceUid"), holder);
    test_support::DiagnosticRecorder diagnostics;
    TwParticipant participant;
    participant.AssignByName(*cls->ObjectFromValue(value));
    ASSERT_NE(participant.ResourceUid.Get(), nullptr);
    EXPECT_EQ(*participant.ResourceUid.Get(), UString(u"U1"));  // kept, not dropped
    EXPECT_TRUE(diagnostics.Holds("\"U1\""));
    DeleteValue(cls.get(), value);
}

}  // namespace
