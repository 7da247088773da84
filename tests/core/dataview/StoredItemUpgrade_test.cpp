// An event stored by an older version, whose owner was kept as OwnerUid and
// OwnerName, gains its Owner participant when the server opens its calendar,
// the owner's uid turned into the calendar URL of that user.
#include <gtest/gtest.h>

#include <memory>

#include "core/dataview/TwFormatManager.h"
#include "core/items/TwEvent.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "platform/tools/memory_stream.h"
#include "view_test_support.h"

namespace {

using binding::UString;
using viewtest::ViewTest;

class StoredItemUpgradeTest : public ViewTest {
protected:
    // The event class as an older version stored it: the current properties
    // but Owner, and the owner as two texts.
    void DefineOlderEvent() {
        TwObjectClass* current = GetTwEventClass();
        older_ = std::make_unique<TwGenericObjectClass>(current->GetName(),
                                                        TwScheduleItem::kEventOwnerFieldsBefore - 1);
        for (uint16_t h = 0; h < current->GetPropertyCount(); ++h) {
            const TwPropertyDescriptor& d = *current->GetPropertyDescriptor(h);
            if (d.GetName() == UString(u"Owner")) continue;
            older_->AddProperty(d.GetName(), d.GetType());
            older_->SetPropertyFlags(static_cast<uint16_t>(older_->GetPropertyCount() - 1), d.GetFlags());
        }
        older_->AddProperty(UString(u"OwnerUid"), GetUStringType());
        older_->AddProperty(UString(u"OwnerName"), GetUStringType());
        ASSERT_TRUE(GetFormatManager()->RegisterClass(older_.get())) << GetFormatManager()->GetLastRegisterError();
    }

    // Stores an older event with those texts as object 7 of uid's events.
    void StoreOlderEvent(const char16_t* uid, const char16_t* ownerUid, const char16_t* title) {
        void* value = nullptr;
        CreateValue(older_.get(), nullptr, &value);
        TwObject& object = *older_->ObjectFromValue(value);
        for (const auto& [name, text] : {std::pair{u"Uid", u"E1"}, std::pair{u"OwnerUid", ownerUid},
                                         std::pair{u"Title", title}}) {
            TwValueHolder holder;
            InsertUString(holder, UString(text));
            object.SetPropertyValueByPath(UString(name), holder);
        }
        tools::MemoryStream bytes;
        const bool written = TwObjectStream::WriteChanges(object, bytes);
        DeleteValue(older_.get(), value);
        ASSERT_TRUE(written);
        tools::Ref<tools::Storage> events =
            root_->OpenSubStorage(binding::Narrow(UString(uid)) + "Events", {}, tools::kStorageReadWrite);
        ASSERT_TRUE(events);
        tools::Ref<tools::StorageStream> stream;
        ASSERT_EQ(events->OpenStream("7", tools::kStorageReadWrite, stream), tools::kStorageOk);
        ASSERT_EQ(stream->WriteBytes(bytes.GetData(), bytes.GetLength()), bytes.GetLength());
        ASSERT_TRUE(stream->Close());
    }

    std::unique_ptr<TwGenericObjectClass> older_;
};

TEST_F(StoredItemUpgradeTest, OlderEventGainsItsOwnerWhenTheCalendarOpens) {
    DefineOlderEvent();
    TwScheduleServer& server = StartServer();
    TwResource* smith = AddUser(u"U1", u"smith");
    ASSERT_NE(smith, nullptr);
    smith->Name = UString(u"Sam Smith");
    // Stored before the server first opens the calendar.
    StoreOlderEvent(u"U1", u"U1", u"Old meeting");

    osl::Guard guard(server.GetLock());
    TwStoredContainer* events = server.GetBaseContainer(UString(u"Events"), UString(u"U1"));
    ASSERT_NE(events, nullptr);
    const auto* event = dynamic_cast<const TwEvent*>(events->FindByUid(UString(u"E1")));
    std::string unread;
    for (const TwStorageProblem& p : events->GetUnreadStreams()) unread += p.element + ": " + p.text + "\n";
    ASSERT_NE(event, nullptr) << "the older event was not read: " << events->GetObjectCount() << " objects\n"
                              << unread;
    EXPECT_EQ(event->Title, UString(u"Old meeting"));
    EXPECT_EQ(event->Owner.Role, TwParticipantRole::kOrganiser);
    EXPECT_EQ(event->Owner.Name, UString(u"Sam Smith"));
    TwOptionalUString url;
    server.GetUserCalendarUrl(url, UString(u"U1"));
    ASSERT_NE(url.Get(), nullptr);
    ASSERT_NE(event->Owner.ResourceUid.Get(), nullptr);
    EXPECT_EQ(*event->Owner.ResourceUid.Get(), *url.Get());
}

}  // namespace
