// Notifications by mail that do not go out are told to the user who sent
// them, as deliveries to other servers are: kept for a later run when the
// messaging system cannot be reached, given up when it refuses the message;
// tried again when the SMTP server cannot take it now, given up when it
// refuses it for good (a real SMTP sink), and forgotten once it went out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../dataview/view_test_support.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/items/TwProtocolEvent.h"
#include "core/protocols/MailDeliveryNote.h"
#include "core/protocols/TwProtocolProvider.h"
#include "core/protocols/exService_getProvider.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/mail/spool.h"
#include "tests/support/smtp_sink.h"

namespace {

using binding::Reference;
using binding::UString;
using binding::XInterface;

// Ties the helpers together: Values puts it on the event as the owner, and Told and AttemptsOf
// list only the records of this sender.
constexpr char16_t kOwner[] = u".schedule://owner@calsrv/";

// Each test writes an event through Write, which queues it, then starts a run with SendQueued and
// reads the outcome from the server's delivery problems through Told.
class TwMailDeliveryProblemsTest : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartServer();
        mail::RegisterMailServices();
        ASSERT_TRUE(exService_getProvider(TwProtocolProvider::kImplementationName, factory_));
        object_ = factory_();
        provider_ = binding::CastTo<TwProtocolProvider>(object_.get());
        ASSERT_NE(provider_, nullptr);
        // The 600 set here comes back in the tests: a message kept for the next run is reported as
        // "again in 600".
        binding::Sequence values(binding::PropertyValueType(), 1);
        values.Element<binding::PropertyValue>(0).name = u"ChangeCollectTimeout";
        values.Element<binding::PropertyValue>(0).value.SetUInt16(600);  // runs are started by hand
        provider_->SetValues(values);
        provider_->SetLocalServer(server_);
    }
    // Delivery is stopped first, since a test may have ended early with it running. The mail
    // services are registered again because one test removes them, and the registration outlives
    // the fixture.
    void TearDown() override {
        mail::StopDelivery();
        mail::RegisterMailServices();
        if (provider_ != nullptr) provider_->dispose();
        object_.Clear();
        factory_ = nullptr;
        ViewTest::TearDown();
    }

    // An event the owner sends, as the distribution writes it.
    static binding::Sequence Values(const char16_t* title) {
        // The clone is owned by item and e only refers into it, so the property values are read
        // out below before item goes out of scope.
        auto item = TwProtocolEvent::Class()->GetDefaultObject()->Clone();
        auto& e = *static_cast<TwProtocolEvent*>(item.get());
        // Every event has this uid whatever its title, so records for two messages in one test
        // differ by recipient and title, not by item.
        e.Uid = u"item-1";
        e.Title = title;
        e.Owner.Address = u"owner@example.org";
        e.Owner.ResourceUid.Set(UString(kOwner));
        Reference<binding::XPropertyAccessor> row;
        TwPropertySet::GetWrapper(row, static_cast<XInterface*>(nullptr), item.get(), 0);
        binding::Sequence values;
        TwPropertySet::CastTo(row.get())->GetPropertyValues(values, 1);
        return values;
    }
    // Fills the queue only; nothing is sent until the test calls SendQueued.
    void Write(const binding::Sequence& values, const char16_t* to = u"mailto:ann@example.org") {
        Reference<XScheduleWriteContainer> target;
        provider_->GetWriteContainer(target, to, u"Events");
        ASSERT_TRUE(target);
        target->Write(1, u"item-1", values);
    }
    // The owner's records: "title | reason | given up" or "... | again in N".
    std::vector<std::string> Told() {
        TwPropertySetUpdateList records;
        server_->GetDeliveryProblems().List(records, [](const UString& sender) { return sender == UString(kOwner); });
        std::vector<std::string> out;
        for (uint16_t i = 0; i < records.Count(); ++i) {
            const TwPropertyValueList& values = records.At(i)->Values;
            UString title, reason, recipient;
            bool givenUp = false;
            uint16_t retry = 0;
            // Pairs each property name with the string it fills. A property that is missing leaves
            // its string empty, which then shows in the joined line.
            for (auto [name, text] : {std::pair{TwDeliveryProblems::kTitle, &title},
                                      std::pair{TwDeliveryProblems::kReason, &reason},
                                      std::pair{TwDeliveryProblems::kRecipient, &recipient}}) {
                if (const TwValueHolder* held = FindPropertyValueByName(values, UString(name))) {
                    (void)ExtractUString(*held, *text);
                }
            }
            if (const TwValueHolder* held = FindPropertyValueByName(values, UString(TwDeliveryProblems::kGivenUp))) {
                (void)ExtractBool(*held, givenUp);
            }
            if (const TwValueHolder* held =
                    FindPropertyValueByName(values, UString(TwDeliveryProblems::kRetryTimeout))) {
                (void)ExtractUInt16(*held, retry);
            }
            // Keeps the reason up to its first colon, so details after it do not matter: "refused:
            // 550 no" would become "refused". Without a colon find gives npos and substr keeps the
            // whole text.
            std::string why = binding::Narrow(reason);
            out.push_back(binding::Narrow(title) + " | " + binding::Narrow(recipient) + " | " +
                          why.substr(0, why.find(':')) + " | " +
                          (givenUp ? std::string("given up") : "again in " + std::to_string(retry)));
        }
        return out;
    }

    // The attempts the owner's record of title counts; 0 without one.
    uint16_t AttemptsOf(const char16_t* title) {
        TwPropertySetUpdateList records;
        server_->GetDeliveryProblems().List(records, [](const UString& sender) { return sender == UString(kOwner); });
        for (uint16_t i = 0; i < records.Count(); ++i) {
            const TwPropertyValueList& values = records.At(i)->Values;
            UString text;
            uint16_t attempts = 0;
            const TwValueHolder* held = FindPropertyValueByName(values, UString(TwDeliveryProblems::kTitle));
            // A record without a readable title is passed over like one with another title; the
            // first match decides the result.
            if (held == nullptr || !ExtractUString(*held, text) || text != UString(title)) continue;
            held = FindPropertyValueByName(values, UString(TwDeliveryProblems::kAttempts));
            // attempts stays 0 when the record has no count, so the caller cannot tell that from
            // having no record at all.
            if (held != nullptr) (void)ExtractUInt16(*held, attempts);
            return attempts;
        }
        return 0;
    }

    // Waits until the owner's records are want.
    bool ToldBecomes(const std::vector<std::string>& want) {
        // Compares the whole list, so an extra record or a different order also keeps it waiting,
        // for up to 30 seconds.
        return test_support::SmtpSink::WaitFor([&] { return Told() == want; }, std::chrono::seconds(30));
    }

    binding::ServiceManager::Factory factory_;
    Reference<XInterface> object_;
    TwProtocolProvider* provider_ = nullptr;
};

TEST(MailDeliveryNoteTest, ANoteReadsBackAndALongTitleIsCutToFitTheSpool) {
    TwDeliveryProblem problem;
    problem.SenderUrl = u".schedule://ann@calsrv/";
    // The tab, the percent sign and the line break in the title are the characters that matter to
    // the note's own format: fields are parted by tabs, escapes start with a percent sign, and a
    // note is a single line.
    problem.ItemUid = u"item\t1%";
    problem.Recipient = u"mailto:bob@example.org";
    problem.Method = 3;
    problem.Title = u"Lunch\nat noon";
    const std::string note = FormatMailDeliveryNote(problem);
    // The note has to fit on one spool header line, so the title's line break may not appear in it
    // raw.
    EXPECT_EQ(note.find_first_of("\r\n"), std::string::npos) << note;
    TwDeliveryProblem back;
    ASSERT_TRUE(ParseMailDeliveryNote(note, back)) << note;
    EXPECT_EQ(back.SenderUrl, problem.SenderUrl);
    EXPECT_EQ(back.ItemUid, problem.ItemUid);
    EXPECT_EQ(back.Recipient, problem.Recipient);
    EXPECT_EQ(back.Method, 3);
    EXPECT_EQ(back.Title, problem.Title);

    problem.Title = UString(std::u16string(2000, u'\u00e9'));  // two bytes each in UTF-8
    const std::string cut = FormatMailDeliveryNote(problem);
    // The title alone takes 4000 bytes in UTF-8, 2000 characters of two bytes, and the finished
    // note must stay at least 8 bytes under the spool's line limit.
    EXPECT_LE(cut.size() + 8, mail::kMaxSpoolHeaderLine);
    ASSERT_TRUE(ParseMailDeliveryNote(cut, back));
    // Shows that the title was shortened and not dropped to make the note fit.
    EXPECT_GT(back.Title.Length(), 100);
    // Cut between characters.
    EXPECT_EQ(back.Title, UString(std::u16string(static_cast<size_t>(back.Title.Length()), u'\u00e9')));

    // A valid note is the marker and five fields. In order, these are empty, only the marker, a
    // fourth field that is no number, a wrong marker, one field too many, and an escape cut short
    // after one digit.
    for (const char* bad : {"", "tw-notification", "tw-notification\ta\tb\tc\tx\tt", "other\ta\tb\tc\t1\tt",
                            "tw-notification\ta\tb\tc\t1\tt\textra", "tw-notification\ta%2\tb\tc\t1\tt"}) {
        EXPECT_FALSE(ParseMailDeliveryNote(bad, back)) << bad;
    }
}

TEST_F(TwMailDeliveryProblemsTest, AMessageKeptForTheNextRunIsToldAndForgottenOnceSent) {
    // With the services gone the run cannot reach the messaging system, which is the case where a
    // message stays queued.
    mail::UnregisterMailServices();
    Write(Values(u"Review"));
    provider_->SendQueued();
    EXPECT_EQ(provider_->GetQueuedCount(), 1u);
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "Review | mailto:ann@example.org | the messaging system cannot be reached | again in 600"}));
    mail::RegisterMailServices();
    // No second Write: the same queued message goes out in this run, and its record disappears
    // with it.
    provider_->SendQueued();
    EXPECT_EQ(provider_->GetQueuedCount(), 0u);
    EXPECT_TRUE(Told().empty());
}

TEST_F(TwMailDeliveryProblemsTest, AMessageTheOutBoxRefusesIsToldAsGivenUp) {
    // The spool is gone under a running delivery: nothing can be filed.
    const std::filesystem::path spool = scratch_.Path() / "mail-spool";
    mail::DeliverySettings settings;
    settings.spoolFolder = spool.string();
    std::string why;
    // Delivery has to start while the spool folder can still be set up; only then is the folder
    // deleted beneath it.
    ASSERT_TRUE(mail::StartDelivery(settings, why)) << why;
    std::filesystem::remove_all(spool);
    Write(Values(u"Review"));
    provider_->SendQueued();
    mail::StopDelivery();
    // Unlike a messaging system that cannot be reached, a refusal takes the message out of the
    // queue, so no later run tries it again.
    EXPECT_EQ(provider_->GetQueuedCount(), 0u);
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "Review | mailto:ann@example.org | the message could not be filed for sending | given up"}));
}

TEST_F(TwMailDeliveryProblemsTest, WhatTheSmtpServerMakesOfAMessageIsToldToItsSender) {
    using namespace std::chrono_literals;
    test_support::SmtpSink sink(scratch_.Path() / "sink");
    ASSERT_TRUE(sink.Start());
    mail::DeliverySettings settings;
    settings.spoolFolder = (scratch_.Path() / "mail-spool").string();
    settings.server = sink.Server();
    // Short retry times let several attempts happen well within the 30 second waits below.
    settings.firstRetry = 200ms;
    settings.maxRetry = 400ms;
    settings.timeout = 10s;
    std::string why;
    ASSERT_TRUE(mail::StartDelivery(settings, why)) << why;

    // Refused for good: given up.
    Write(Values(u"Review"), u"mailto:refuse-ann@example.org");
    provider_->SendQueued();
    // The queue run only files the message; the server's answer comes later from the delivery, so
    // the record is polled for.
    EXPECT_TRUE(ToldBecomes({"Review | mailto:refuse-ann@example.org | the mail server refused the message | given up"}))
        << testing::PrintToString(Told());

    // No server to take it: tried again; once it is taken, nothing is left.
    sink.Stop();
    Write(Values(u"Lunch"), u"mailto:bob@example.org");
    provider_->SendQueued();
    // This record is expected to remain through the rest of the test: a given-up message is not
    // forgotten when another one goes out.
    const std::string refused = "Review | mailto:refuse-ann@example.org | the mail server refused the message | given up";
    EXPECT_TRUE(test_support::SmtpSink::WaitFor(
        [&] {
            // Taken once per poll so that the size and the entry come from the same list; the size
            // is tested first, which keeps told[1] in range. Only the start of the line is
            // compared, since the retry time may vary.
            const std::vector<std::string> told = Told();
            return told.size() == 2 &&
                   told[1].starts_with("Lunch | mailto:bob@example.org | the mail server could not take the message | again in ");
        },
        30s))
        << testing::PrintToString(Told());
    // Every try is counted in the record, not only the first.
    EXPECT_TRUE(test_support::SmtpSink::WaitFor([&] { return AttemptsOf(u"Lunch") >= 2; }, 30s))
        << AttemptsOf(u"Lunch");
    // The server comes back only after at least two failed tries, so the next retry can deliver
    // the message without another Write or SendQueued.
    ASSERT_TRUE(sink.Start());
    EXPECT_TRUE(sink.WaitForCount(1, 30s));
    // Polled as well, since the record may be removed a little after the sink has taken the
    // message.
    EXPECT_TRUE(ToldBecomes({refused})) << testing::PrintToString(Told());
    mail::StopDelivery();
}

}  // namespace
