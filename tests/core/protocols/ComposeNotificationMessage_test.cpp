/*
 * Composes notification messages for a real out box and reads them back part by part. An item goes
 * in with a container name and a method; out comes a message whose body holds the filled HTML
 * template and the item's calendar text as an attachment. Body and Data open that structure, and
 * Exported produces the calendar text separately for comparison. The first test also files the
 * message and has its MIME text parsed by a separate reader, so the written mail is checked as
 * well as the objects.
 */
#include "core/protocols/ComposeNotificationMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dataview/TwCastrateCursor.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwPropertyValue.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/mail/mail_system.h"
#include "platform/tools/memory_stream.h"
#include "tests/core/protocols/notification_test_support.h"
#include "tests/platform/mail/mime_reader.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;
using binding::XPropertyAccessor;

class ComposeTest : public notificationtest::Templates {
protected:
    void SetUp() override {
        Templates::SetUp();
        // The mail system is created by service name just below, so the services have to be
        // registered first.
        mail::RegisterMailServices();
        auto system = mail::QueryMailSystem(
            binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        ASSERT_TRUE(system);
        const Reference<XInterface> box =
            system->openFolder(u"file:///tmp/compose/")->createContent(mail::kOutBoxType);
        // The folder hands out a general interface; the cast gets the concrete out box, whose
        // GetFiled the first test needs.
        outBox_ = Reference<mail::OutBox>(dynamic_cast<mail::OutBox*>(box.get()));
        ASSERT_TRUE(outBox_);
        Template("eventrq.htm", "<p>${Title}</p>\r\n<p>${Participants}</p>");
    }

    TwObject::Ptr Meeting() {
        auto item = NewEvent();
        TwProtocolEvent& e = AsEvent(item);
        e.Uid = u"uid-1";
        e.Title = u"Plan <2027> & more";
        // Differs from the method 1 passed to the composer, so composing has to replace it with
        // kRequest for the first test to pass.
        e.Method = TwMethod::kCancel;
        e.StartDate = tools::DateTime(tools::Date(2027, 2, 1), tools::Time(10, 0));
        e.EndDate = tools::DateTime(tools::Date(2027, 2, 1), tools::Time(11, 0));
        AddParticipant(e, u"Ann", 2, u"");
        AddParticipant(e, u"Bob", 3, u"late");
        return item;
    }

    // The text the exchange writes for the item alone.
    static std::string Exported(TwObject& item, const UString& container) {
        Reference<XPropertyAccessor> row;
        // The calendar exports rows from a cursor, so the item is wrapped as a property row and
        // that row becomes the cursor's content.
        TwPropertySet::GetWrapper(row, static_cast<XInterface*>(nullptr), &item, 0);
        TwVCalendar calendar(0);
        calendar.OwnerAsAttendee = 0;
        const Reference<objmodel::XCursor> cursor(tools::Make<TwCastrateCursor>(row).get());
        if (container == UString(kEventsContainer)) {
            calendar.ExportEvents(cursor);
        } else {
            calendar.ExportTasks(cursor);
        }
        tools::MemoryStream stream(512, 64);
        EXPECT_TRUE(calendar.WriteToStream(stream));
        // The position after writing is the number of bytes written, and the length is passed
        // because the buffer need not end in a zero.
        return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.Tell());
    }

    static Reference<mail::XDataContainer> Body(const Reference<XPropertyAccessor>& message) {
        Reference<XInterface> body;
        EXPECT_TRUE(message->GetPropertyValue(mail::kMessageBody).GetInterface(body));
        return mail::QueryDataContainer(body.get());
    }

    static std::string Data(const Reference<mail::XDataContainer>& part) {
        const auto bytes = part->getData();
        return std::string(bytes.begin(), bytes.end());
    }

    Reference<mail::OutBox> outBox_;
};

TEST_F(ComposeTest, TheMessageHoldsTheFilledTemplateAndTheItemAsAttachment) {
    auto item = Meeting();
    Reference<XPropertyAccessor> message;
    ComposeNotificationMessage(message, Reference<mail::XFolder>(outBox_.get()), *item, kEventsContainer, 1, 0,
                               UString(), UString(), UString(), 0, tables_.get());
    ASSERT_TRUE(message);
    EXPECT_EQ(AsEvent(item).Method, TwMethod::kRequest);  // set before anything is written
    // Starts as true so that the false expected below can come from the property alone.
    bool readOnly = true;
    EXPECT_TRUE(message->GetPropertyValue(u"IsReadOnly").GetBool(readOnly));
    EXPECT_FALSE(readOnly);

    // No-empty-part 0: three parts, the first empty.
    const auto root = Body(message);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getContentType(), UString(u"multipart/mixed"));
    ASSERT_EQ(root->getPartCount(), 3);
    EXPECT_EQ(root->getPart(0)->getContentType(), UString());
    EXPECT_TRUE(root->getPart(0)->getData().empty());
    EXPECT_EQ(root->getPart(1)->getContentType(), UString(u"text/html"));
    EXPECT_EQ(Data(root->getPart(1)),
              "<p>Plan &lt;2027&gt; &amp; more</p>\r\n<p>Ann - Accepted<br>Bob - Declined (late)</p>");
    EXPECT_EQ(root->getPart(2)->getContentType(), binding::Wide(kAttachmentType));
    // Exported after composing, because composing has changed the item's Method and the two texts
    // are compared byte for byte.
    const std::string exported = Exported(*item, kEventsContainer);
    EXPECT_EQ(Data(root->getPart(2)), exported);
    EXPECT_NE(exported.find("BEGIN:VEVENT"), std::string::npos);

    // As the sender files it: a title that tries to add a header stays one line.
    message->SetPropertyValue(mail::kMessageTo, [] {
        Any a;
        a.SetString(u"ann@example.org");
        return a;
    }());
    Any title;
    // Carriage return and line feed each become one space, which gives the two spaces before Bcc
    // in the subject read back.
    title.SetString(u"<!>Schedule notification: Plan\r\nBcc: x@y");
    message->SetPropertyValue(mail::kTitle, title);
    // Executing the insert command files the message; the single entry found in the out box
    // afterwards shows that composing alone had filed nothing.
    mail::QueryCommandProcessor(message.get())->execute(mail::kInsertCommand, Any());
    const auto filed = outBox_->GetFiled();
    ASSERT_EQ(filed.size(), 1u);
    const auto seen = mailtest::ReadWithPython(filed[0].mime);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "type\tmultipart/mixed\tTrue");
    EXPECT_EQ(mailtest::LinesStarting(seen, "header\tSubject\t"),
              std::vector<std::string>{"header\tSubject\t'<!>Schedule notification: Plan  Bcc: x@y'"});
    EXPECT_TRUE(mailtest::LinesStarting(seen, "header\tBcc").empty());
    // Data is compared in hex, so line breaks and tabs in a part can't be confused with the
    // reader's own tab-separated lines.
    EXPECT_EQ(mailtest::LinesStarting(seen, "part\t"),
              (std::vector<std::string>{
                  "part\t-\t-\t",
                  "part\ttext/html; charset=utf-8\t-\t" + mailtest::Hex(Data(root->getPart(1))),
                  "part\ttext/x-vCalendar; name=\"data.vcs\"\tdata.vcs\t" + mailtest::Hex(exported),
              }));
    EXPECT_EQ(mailtest::LinesStarting(seen, "defects\t"), std::vector<std::string>{"defects\t0"});
}

TEST_F(ComposeTest, NoEmptyPartLeavesTwoPartsAndMissingPiecesNeverFail) {
    SetCurrentServerOptions(nullptr);  // no template folder
    auto item = NewTask();
    Reference<XPropertyAccessor> message;
    // The 1 after method 2 leaves out the leading empty part, so the HTML moves to index 0 and the
    // attachment to index 1. The HTML part itself stays even when no template can be found.
    ComposeNotificationMessage(message, Reference<mail::XFolder>(outBox_.get()), *item, u"Tasks", 2, 1, UString(),
                               UString(), UString(), 0, nullptr);
    ASSERT_TRUE(message);
    const auto root = Body(message);
    ASSERT_EQ(root->getPartCount(), 2);
    EXPECT_TRUE(root->getPart(0)->getData().empty());  // an empty HTML part
    EXPECT_EQ(root->getPart(0)->getContentType(), UString(u"text/html"));
    EXPECT_NE(Data(root->getPart(1)).find("BEGIN:VTODO"), std::string::npos);

    // No folder: no message.
    ComposeNotificationMessage(message, {}, *item, u"Tasks", 2, 1, UString(), UString(), UString(), 0, nullptr);
    // The reference still held the first message, so this also shows that a call without a folder
    // clears it.
    EXPECT_FALSE(message);
}

TEST_F(ComposeTest, TranslationWritesTheReceiverAndSenderAsAsked) {
    auto item = Meeting();
    TwParticipant* receiver = AsEvent(item).Participants.At(0);
    // Participant 0 is Ann, the first one Meeting adds. Her address is also the receiver passed to
    // the composer, and with the last flag set the attachment holds a receiver mark and no longer
    // the address.
    receiver->ResourceUid.Set(u"mailto:ann@example.org");
    AsEvent(item).Owner.ResourceUid.Set(u".schedule://host/sender");
    Reference<XPropertyAccessor> message;
    ComposeNotificationMessage(message, Reference<mail::XFolder>(outBox_.get()), *item, kEventsContainer, 1, 1,
                               u".schedule://host/sender", u"mailto:sender@example.org", u"mailto:ann@example.org", 1,
                               tables_.get());
    ASSERT_TRUE(message);
    const std::string attachment = Data(Body(message)->getPart(1));
    EXPECT_NE(attachment.find("<receiver>"), std::string::npos) << attachment;
    EXPECT_EQ(attachment.find("mailto:ann@example.org"), std::string::npos) << attachment;
}

TEST_F(ComposeTest, CreateFromRowValuesMakesAProtocolItem) {
    TwPropertyValueList values;
    TwPropertyValue* title = values.Append();
    title->PropertyName = u"Title";
    const UString text(u"From a row");
    title->Value.CreateCopy(&text, GetUStringType());
    // Replaces the fixture's template of the same name, which would also ask for participants that
    // these values lack.
    Template("eventrq.htm", "${Title}");
    Reference<XPropertyAccessor> message;
    CreateNotificationMessage(message, Reference<mail::XFolder>(outBox_.get()), values, kEventsContainer, 1, 1);
    ASSERT_TRUE(message);
    EXPECT_EQ(Data(Body(message)->getPart(0)), "From a row");
}

}  // namespace
