// Delivery of an owner's items to participants' calendars and of a
// participant's reply to the organiser, through a recording send protocol:
// which kind goes to whom, what a message carries, one message per change
// however many views hear it, a failing send that skips nobody and undoes
// nothing, sends made only once the change is stored and told, and which
// messages a start finds the storage holds the change of.
#include <string>
#include <vector>

#include "core/dataview/IsDeliveryStored.h"
#include "core/dataview/TwSendBatch.h"
#include "core/items/TwEvent.h"
#include "core/remote/XScheduleSendProtocol.h"
#include "core/remote/XScheduleWriteContainer.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"
#include "platform/tools/diagnostics.h"
#include "recurring_test_support.h"

namespace rights_test {
namespace {

constexpr char16_t kScheduleService[] = u"kelvarn.one.schedule.ScheduleSendProtocol.schedule";

// What the recorder saw when a message arrived.
struct Written {
    std::string line;  // "<kind> <login> <container>"
    std::string ownerAddress;
    std::string startDate;
    int participants = -1;
    int probeHeard = 0;  // changes the probe had heard by then
    uint16_t kind = 0;
    UString url;
    UString uid;
    TwPropertyValueList values;  // typed as the event class reads them
};

// Hears the stored container last: it was registered before any level.
class Probe : public TwContainerListener {
public:
    void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) override { ++heard; }
    void ObjectInserted(TwObject*) override { ++heard; }
    void ObjectRemoved(TwObject*) override { ++heard; }
    int heard = 0;
};

struct Log {
    std::vector<Written> written;
    const Probe* probe = nullptr;
};

// The login a calendar URL names (".schedule://bob@localhost/").
std::string LoginOf(const UString& url) {
    const std::string text = Narrow(url);
    const size_t from = text.find("//") + 2;
    return text.substr(from, text.find('@') - from);
}

class RecordingTarget final : public binding::RemoteObject, public XScheduleWriteContainer {
public:
    RecordingTarget(Log& log, UString url, UString container) : log_(log), url_(url), container_(container) {}
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXScheduleWriteContainer()) {
            out.Set(static_cast<XScheduleWriteContainer*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void Write(uint16_t kind, const UString& uid, const binding::Sequence& values) override {
        Written w;
        w.line = std::to_string(kind) + " " + LoginOf(url_) + " " + Narrow(container_);
        w.kind = kind;
        w.url = url_;
        w.uid = uid;
        w.probeHeard = log_.probe != nullptr ? log_.probe->heard : 0;
        TwObjectClass* cls = GetTwEventClass();
        for (size_t i = 0; i < values.Length(); ++i) {
            const auto& record = values.Element<binding::PropertyValue>(i);
            const uint16_t handle = cls->FindProperty(record.name);
            const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(handle);
            if (d == nullptr) continue;
            TwValueHolder value;
            d->GetType()->FromRoxAny(value, record.value, 1);
            AppendPropertyValue(w.values, record.name, value);
            if (record.name == UString(u"Owner")) {
                const auto* owner = dynamic_cast<const TwParticipant*>(
                    GetTwParticipantClass()->ObjectFromValue(value.GetValue()));
                if (owner != nullptr) w.ownerAddress = Narrow(owner->Address);
            } else if (record.name == UString(u"Participants") && value.GetValue() != nullptr) {
                w.participants = static_cast<const TwValueList*>(value.GetValue())->Count();
            } else if (record.name == UString(u"StartDate")) {
                tools::DateTime t;
                if (ExtractDateTime(value, t)) w.startDate = TimeText(t);
            }
        }
        log_.written.push_back(w);
        if (LoginOf(url_) == "fay") throw binding::RbSystemException(UString(u"peer gone"));
    }

private:
    Log& log_;
    UString url_;
    UString container_;
};

class RecordingProtocol final : public binding::RemoteObject, public XScheduleSendProtocol {
public:
    explicit RecordingProtocol(Log& log) : log_(log) {}
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXScheduleSendProtocol()) {
            out.Set(static_cast<XScheduleSendProtocol*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void GetWriteContainer(binding::Reference<XScheduleWriteContainer>& out, const UString& url,
                           const UString& container) override {
        out = tools::Make<RecordingTarget>(log_, url, container);
    }

private:
    Log& log_;
};

TwParticipant Wants(const char16_t* url, bool updates = true, uint16_t state = TwParticipantState::kNeedsAction) {
    TwParticipant p = Participant(UString(url), TwParticipantRole::kAttendee, state);
    p.UpdateCalendar = updates ? 1 : 0;
    return p;
}

class DistributionTest : public RecurringFixture {
protected:
    void SetUp() override {
        RecurringFixture::SetUp();
        for (const char16_t* login : {u"bob", u"carol", u"dora", u"fay"}) AddUser(login, login);
        ASSERT_TRUE(binding::ServiceManager::Instance().Register(kScheduleService, [this] {
            return binding::Reference<binding::XInterface>(
                static_cast<binding::XComponent*>(tools::Make<RecordingProtocol>(log_).get()));
        }));
    }
    void TearDown() override {
        EXPECT_TRUE(binding::ServiceManager::Instance().Unregister(kScheduleService));
        RecurringFixture::TearDown();
    }

    UString Url(const char16_t* login) { return UrlOf(login); }
    TwValueHolder Invitees(std::initializer_list<std::pair<const char16_t*, bool>> who) {
        TwParticipantList list;
        for (const auto& [login, updates] : who) list.Append(Wants(Url(login).Data(), updates));
        TwValueHolder h;
        InsertParticipantList(h, list);
        return h;
    }
    // An event of alice's made through her client filter.
    TwObject* Invite(TwValueHolder participants) {
        return Insert(stack_->client, Values({{u"Title", Text(u"Review")},
                                              {u"StartDate", Time(20240304, 9000000)},
                                              {u"EndDate", Time(20240304, 10000000)},
                                              {u"Participants", participants}}));
    }
    // carol's meeting in alice's calendar (a delivered copy, bob invited
    // too), which alice accepts; what that sends is left in log_.
    TwObject* AcceptCarolsMeeting() {
        TwParticipantList list;
        list.Append(Wants(Url(u"bob").Data()));
        list.Append(Wants(Url(u"alice").Data()));
        TwValueHolder participants;
        InsertParticipantList(participants, list);
        TwObject* copy = Insert(Items(u"alice"), Values({{u"Title", Text(u"Carol's")},
                                                         {u"Owner", One(Participant(Url(u"carol"), 3))},
                                                         {u"Participants", participants}}));
        Lines();
        TwParticipantList mine;
        mine.Append(Wants(Url(u"alice").Data(), true, TwParticipantState::kAccepted));
        TwValueHolder reply;
        InsertParticipantList(reply, mine);
        stack_->Update(stack_->client, copy, Values({{u"Participants", reply}}));
        return copy;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const Written& w : log_.written) lines.push_back(w.line);
        log_.written.clear();
        return lines;
    }

    Log log_;
};

TEST_F(DistributionTest, RequestsGoToParticipantsWhoWantUpdatesAndCancelsToThoseDropped) {
    TwObject* item = Invite(Invitees({{u"alice", true}, {u"bob", true}, {u"carol", false}, {u"dora", true}}));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(log_.written.size(), 2u);
    // The organiser's address as his record has it; times in UTC.
    EXPECT_EQ(log_.written[0].ownerAddress, "alice@example.org");
    EXPECT_EQ(log_.written[0].startDate, "20240304 9000000");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 dora Events", "1 bob Events"}));

    // bob dropped, dora no longer wants updates, carol now does.
    stack_->Update(stack_->client, item,
                   Values({{u"Participants", Invitees({{u"carol", true}, {u"dora", false}})}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 carol Events", "3 dora Events", "3 bob Events"}));

    stack_->rights.RemoveObject(UString(), item);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"3 carol Events"}));
}

TEST_F(DistributionTest, OneChangeSendsOnceHoweverManyViewsHaveTheCalendarOpen) {
    ItemStack<> again(*server_, u"alice", u"alice");
    ItemStack<> designate(*server_, u"alice", u"dora");
    Invite(Invitees({{u"bob", true}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 bob Events"}));
}

// dora acts for alice: a change she makes to alice's item reaches its
// participants as alice's own would.
TEST_F(DistributionTest, AChangeByADesignateStillReachesTheParticipants) {
    TwObject* item = Invite(Invitees({{u"bob", true}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 bob Events"}));
    Change(Resources(), Resources().FindByUid(UString(u"alice")), Values({{u"Designates", Texts({u"dora"})}}));
    // alice's own view is closed: only dora's can send.
    stack_.reset();
    ItemStack<> designate(*server_, u"alice", u"dora");
    designate.Update(designate.client, item, Values({{u"Title", Text(u"Moved")}}));
    EXPECT_EQ(Narrow(dynamic_cast<TwEvent*>(item)->Title), "Moved");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 bob Events"}));
}

TEST_F(DistributionTest, SendsGoOutOnceTheChangeIsStoredAndEveryLevelTold) {
    TwObject* item = Invite(Invitees({{u"bob", true}}));
    Lines();
    // Registered before the levels of a second view: it hears after them.
    Probe probe;
    Items(u"alice").AddListener(&probe);
    log_.probe = &probe;
    {
        ItemStack<> view(*server_, u"alice", u"alice");
        view.Update(view.client, item, Values({{u"Title", Text(u"Moved")}}));
    }
    ASSERT_EQ(log_.written.size(), 1u);
    EXPECT_EQ(log_.written[0].probeHeard, 1);
    log_.probe = nullptr;
    Items(u"alice").RemoveListener(&probe);
}

TEST_F(DistributionTest, FailingSendSkipsNobodyAndUndoesNothing) {
    std::vector<std::string> reported;
    tools::DiagnosticSink saved = tools::SetDiagnosticSink(
        [&](tools::DiagnosticLevel, std::string_view, std::string_view text) { reported.emplace_back(text); });
    TwObject* item = Invite(Invitees({{u"bob", true}, {u"fay", true}, {u"carol", true}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 carol Events", "1 fay Events", "1 bob Events"}));
    stack_->Update(stack_->client, item, Values({{u"Title", Text(u"Renamed")}}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1 carol Events", "1 fay Events", "1 bob Events"}));
    EXPECT_EQ(Narrow(dynamic_cast<TwEvent*>(item)->Title), "Renamed");
    tools::SetDiagnosticSink(saved);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NE(reported[1].find("fay"), std::string::npos);
}

TEST_F(DistributionTest, ParticipantsReplyCarriesOnlyHisEntryToTheOrganiser) {
    TwObject* copy = AcceptCarolsMeeting();
    ASSERT_EQ(log_.written.size(), 1u);
    EXPECT_EQ(log_.written[0].line, "2 carol Events");
    EXPECT_EQ(log_.written[0].participants, 1);
    // Nothing is distributed from a copy another calendar owns.
    Lines();
    stack_->Update(stack_->client, copy, Values({{u"Title", Text(u"x")}}));
    EXPECT_TRUE(Lines().empty());
}

// What a crash left on its way goes at the next start only when the storage
// holds the change it carries (IsDeliveryStored): each message of a stored
// change reads as stored, and so does one overtaken by a later change; a
// request from a change the crash took (a higher count), a cancel while the
// item still lists its recipient and a reply whose answer the copy does not
// hold do not.
TEST_F(DistributionTest, AMessageReadsAsStoredOnlyWhileItsChangeIs) {
    const auto stored = [&](const Written& w) {
        return IsDeliveryStored(*server_, w.kind, UString(u"Events"), w.uid, w.url, w.values);
    };
    const auto withVersion = [](Written w, uint32_t version) {
        TwValueHolder count;
        InsertUInt32(count, version);
        for (uint16_t i = 0; i < w.values.Count(); ++i) {
            if (w.values.At(i)->PropertyName == UString(u"OwnerVersion")) w.values.At(i)->Value = count;
        }
        return w;
    };
    TwObject* item = Invite(Invitees({{u"bob", true}, {u"carol", true}}));
    ASSERT_EQ(Lines(), (std::vector<std::string>{"1 carol Events", "1 bob Events"}));
    stack_->Update(stack_->client, item, Values({{u"Participants", Invitees({{u"bob", true}})}}));
    ASSERT_EQ(log_.written.size(), 2u);
    const Written moved = log_.written[0];    // "1 bob Events"
    const Written dropped = log_.written[1];  // "3 carol Events"
    log_.written.clear();
    const uint32_t version = dynamic_cast<TwScheduleItem*>(item)->OwnerVersion;

    Written cancelWhileListed = moved;
    cancelWhileListed.kind = TwSendKind::kCancel;
    const struct {
        const char* what;
        Written message;
        bool stored;
    } cases[] = {
        {"an earlier request, overtaken", withVersion(moved, version - 1), true},
        {"the last request", moved, true},
        {"a request of a change the crash took", withVersion(moved, version + 1), false},
        {"a cancel to a participant dropped", dropped, true},
        {"a cancel to a participant still listed", cancelWhileListed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stored(c.message), c.stored);
    }

    stack_->rights.RemoveObject(UString(), item);
    ASSERT_EQ(log_.written.size(), 1u);
    EXPECT_TRUE(stored(log_.written[0])) << "a cancel of an item gone";
    log_.written.clear();

    // alice's answer to carol's meeting.
    AcceptCarolsMeeting();
    ASSERT_EQ(log_.written.size(), 1u);
    Written reply = log_.written[0];
    EXPECT_TRUE(stored(reply));
    TwParticipantList declined;
    declined.Append(Wants(Url(u"alice").Data(), true, TwParticipantState::kDeclined));
    for (uint16_t i = 0; i < reply.values.Count(); ++i) {
        if (reply.values.At(i)->PropertyName == UString(u"Participants")) {
            InsertParticipantList(reply.values.At(i)->Value, declined);
        }
    }
    EXPECT_FALSE(stored(reply)) << "an answer the copy does not hold";
}

}  // namespace
}  // namespace rights_test
