/*
 * Drives the mail services from message to rendered text and checks what gets filed. A test makes
 * body parts with Container, hangs them on the fixture's message with SetBody, sets headers as
 * properties and runs Insert; the out-box then hands back the recipients and the MIME text through
 * GetFiled. That text goes through a Python parser, so the checks compare what a mail reader sees
 * and not one particular encoding. The fixture's constructor registers the services, so a test
 * that uses Container constructs the fixture first. Address parsing and header encoding are also
 * called directly.
 */
#include "platform/mail/mime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_system.h"
#include "tests/platform/mail/mime_reader.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;
using binding::XPropertyAccessor;
using mail::XDataContainer;

Any Text(std::string_view s) {
    Any a;
    a.SetString(binding::Wide(s));
    return a;
}

// A null type leaves the content type unset and empty data skips setData, so Container(nullptr)
// gives a part on which nothing was set.
Reference<XDataContainer> Container(const char* type, const std::string& data = {}) {
    auto c = mail::QueryDataContainer(
        binding::ServiceManager::Instance().CreateInstance(mail::kDataContainerService).get());
    EXPECT_TRUE(c);
    if (type != nullptr) c->setContentType(binding::Wide(type));
    if (!data.empty()) c->setData(std::vector<uint8_t>(data.begin(), data.end()));
    return c;
}

// A fresh out-box in a folder of the system, and a message in it.
struct OutBoxFixture {
    OutBoxFixture() {
        mail::RegisterMailServices();
        auto system = mail::QueryMailSystem(
            binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        EXPECT_TRUE(system);
        folder = system->openFolder(u"file:///tmp/");
        // Opening the same URL twice must give the same object; the comparison is of pointers, not
        // of contents.
        EXPECT_EQ(folder.get(), system->openFolder(u"file:///tmp/").get());
        // createContent returns a bare interface, and the tests need the concrete class for
        // GetFiled, hence the dynamic_cast.
        const Reference<XInterface> box = folder->createContent(mail::kOutBoxType);
        outBox = Reference<mail::OutBox>(dynamic_cast<mail::OutBox*>(box.get()));
        EXPECT_TRUE(outBox);
        NewMessage();
    }
    // The message is created from the out-box and not from the folder: that is what gives the
    // insert command a place to file it. A message made by the folder itself is refused, as the
    // last test shows.
    void NewMessage() {
        message = binding::QueryInterfaceAs<XPropertyAccessor>(
            outBox->createContent(mail::kMessageType).get(), binding::keys::kXPropertyAccessor);
        EXPECT_TRUE(message);
    }
    // The root travels in an Any tagged with the container's own interface type, not as a plain
    // XInterface.
    void SetBody(const Reference<XDataContainer>& root) {
        Any body;
        body.SetInterface(Reference<XInterface>(root.get()), mail::XDataContainerType());
        message->SetPropertyValue(mail::kMessageBody, body);
    }
    // Exceptions from the command pass straight through, which the refusal tests rely on.
    void Insert() { mail::QueryCommandProcessor(message.get())->execute(mail::kInsertCommand, Any()); }

    Reference<mail::XFolder> folder;
    Reference<mail::OutBox> outBox;
    Reference<XPropertyAccessor> message;
};

TEST(Mime, MailboxesAreExactlyOneAddress) {
    const struct {
        const char* text;
        const char* name;     // null: refused
        const char* address;
    } kCases[] = {
        {"ann@example.org", "", "ann@example.org"},
        {"  mailto:ann@example.org ", "", "ann@example.org"},
        {"Ann Lee <ann.lee@mail.example.org>", "Ann Lee", "ann.lee@mail.example.org"},
        {"\"Lee, Ann\" <ann@example.org>", nullptr, nullptr},  // a comma reads as a list
        {"ann@example.org, bob@example.org", nullptr, nullptr},
        {"ann@example.org;bob@example.org", nullptr, nullptr},
        {"ann@example.org\r\nBcc: x@y.z", nullptr, nullptr},
        {"Ann <ann@example.org> <bob@example.org>", nullptr, nullptr},
        {"Ann <ann@example.org", nullptr, nullptr},
        {"group: ann@example.org;", nullptr, nullptr},
        {"ann", nullptr, nullptr},
        {"ann@@example.org", nullptr, nullptr},
        {"a..b@example.org", nullptr, nullptr},
        {"ann@-example.org", nullptr, nullptr},
        {"ann@exa mple.org", nullptr, nullptr},
        {"\xC3\xA4nn@example.org", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : kCases) {
        // A fresh box and reason for each case, so nothing left by an earlier address can satisfy
        // the checks.
        mail::Mailbox box;
        std::string why;
        const bool ok = mail::ParseMailbox(c.text, box, why);
        EXPECT_EQ(ok, c.name != nullptr) << c.text << ": " << why;
        // The second condition matters when a bad address is wrongly accepted: comparing a
        // std::string with a null pointer is undefined, so the case must fail above and stop
        // there.
        if (ok && c.name != nullptr) {
            EXPECT_EQ(box.name, c.name);
            EXPECT_EQ(box.address, c.address);
        }
        if (!ok) {
            EXPECT_FALSE(why.empty()) << c.text;
        }
    }
}

TEST(Mime, ReaderSeesThePartsInOrderWithEveryByte) {
    OutBoxFixture f;
    // Holds what a transfer encoding can easily change: a two-byte character, a literal '=', CRLF
    // beside bare LF, and blanks before a line end and before a long run.
    std::string html = "<p>Caf\xC3\xA9 = 100%\r\nline two\nthree \r\n</p>  ";
    // 200 characters without a break exceed the 78 allowed per line below, so the renderer has to
    // fold them and the reader has to join them again.
    html += std::string(200, 'x') + " end";
    std::string binary;
    // Each byte value once, including NUL, CR and LF.
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    const auto root = Container("multipart/mixed");
    // The part without type or data must still show up in its place; the reader prints it as "-",
    // "-" and no bytes.
    root->insertPart(Container(nullptr), 0);
    root->insertPart(Container("text/html", html), 1);
    root->insertPart(Container("text/x-vCalendar; name=\"data.vcs\"", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"), 2);
    root->insertPart(Container("application/octet-stream", binary), 3);
    f.SetBody(root);
    f.message->SetPropertyValue(mail::kMessageTo, Text("Ann <ann@example.org>"));
    f.message->SetPropertyValue(mail::kMessageFrom, Text("sched@example.org"));
    f.message->SetPropertyValue(mail::kMessageReplyTo, Text("sched@example.org"));
    f.message->SetPropertyValue(mail::kTitle, Text("Meeting\r\nBcc: x@y.z"));
    f.Insert();

    const auto filed = f.outBox->GetFiled();
    ASSERT_EQ(filed.size(), 1u);
    // The recipient is the bare address; the display name stays in the To header.
    EXPECT_EQ(filed[0].recipients, std::vector<std::string>{"ann@example.org"});
    const auto seen = mailtest::ReadWithPython(filed[0].mime);
    // ReadWithPython returns no lines when the script fails, so this has to stop the test before
    // seen[0] is read.
    ASSERT_FALSE(seen.empty()) << filed[0].mime;
    EXPECT_EQ(seen[0], "type\tmultipart/mixed\tTrue");
    EXPECT_EQ(mailtest::LinesStarting(seen, "header\tSubject\t"),
              std::vector<std::string>{"header\tSubject\t'Meeting  Bcc: x@y.z'"});
    EXPECT_TRUE(mailtest::LinesStarting(seen, "header\tBcc").empty());
    EXPECT_EQ(mailtest::LinesStarting(seen, "header\tTo\t"),
              std::vector<std::string>{"header\tTo\t'\"Ann\" <ann@example.org>'"});
    // Contents are compared as hex, which keeps line breaks and binary bytes on one output line.
    // The html part gains a charset, while the calendar part keeps its type as given and its name
    // parameter is seen as the file name.
    EXPECT_EQ(mailtest::LinesStarting(seen, "part\t"),
              (std::vector<std::string>{
                  "part\t-\t-\t",
                  "part\ttext/html; charset=utf-8\t-\t" + mailtest::Hex(html),
                  "part\ttext/x-vCalendar; name=\"data.vcs\"\tdata.vcs\t" +
                      mailtest::Hex("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"),
                  "part\tapplication/octet-stream\t-\t" + mailtest::Hex(binary),
              }));
    EXPECT_EQ(mailtest::LinesStarting(seen, "defects\t"), std::vector<std::string>{"defects\t0"});
    // Every line within the limit of a mail line.
    size_t start = 0;
    // The length leaves out the CRLF itself, and the next search starts two characters on, just
    // behind it.
    for (size_t end; (end = filed[0].mime.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, 78u) << filed[0].mime.substr(start, end - start);
    }
}

TEST(Mime, HeaderTextOutsideAsciiIsEncodedAndDecodesBack) {
    OutBoxFixture f;
    f.SetBody(Container("text/plain", "x"));
    // The literal is split before "ber" because a hex escape takes as many hex digits as follow,
    // and 'b' and 'e' would be read as part of it.
    const std::string title = "Besprechung \xC3\xBC" "ber \xE2\x82\xAC und " + std::string(60, 'y') + "\r\nBcc: x@y.z";
    f.message->SetPropertyValue(mail::kMessageTo, Text("J\xC3\xB6rg <joerg@example.org>"));
    f.message->SetPropertyValue(mail::kTitle, Text(title));
    f.Insert();
    const std::string mime = f.outBox->GetFiled().at(0).mime;
    // The unsigned loop variable is needed: with a signed char, bytes from 0x80 up would be
    // negative and pass.
    for (unsigned char c : mime) EXPECT_LT(c, 0x80);
    const auto seen = mailtest::ReadWithPython(mime);
    std::string expected = title;
    // Builds the expected title the way the renderer treats it, with one space for CR and one for
    // LF; the rest must decode back unchanged.
    expected.replace(expected.find("\r\n"), 2, "  ");
    EXPECT_EQ(mailtest::LinesStarting(seen, "subject\t"), std::vector<std::string>{"subject\t" + expected});
    EXPECT_TRUE(mailtest::LinesStarting(seen, "header\tBcc").empty());
    EXPECT_EQ(mailtest::LinesStarting(seen, "defects\t"), std::vector<std::string>{"defects\t0"});
    // "=?" in plain text is encoded too, so it cannot pose as an encoded word.
    EXPECT_NE(mail::EncodeHeaderText("a =?x?= b").find("=?UTF-8?B?"), std::string::npos);
    // Text that is plain ASCII stays readable, with only the line breaks replaced one for one.
    EXPECT_EQ(mail::EncodeHeaderText("plain\rtext\n"), "plain text ");
}

TEST(Mime, MessagesThatCannotBeSentAreRefusedAndNotFiled) {
    const struct {
        const char* label;
        const char* to;  // null: not set
        const char* replyTo;
        bool body;
        int depth;  // multipart containers nested around the body
    } kCases[] = {
        {"two recipients", "ann@example.org, bob@example.org", nullptr, true, 0},
        {"no recipient", nullptr, nullptr, true, 0},
        {"empty recipient", "", nullptr, true, 0},
        {"a reply-to list", "ann@example.org", "a@example.org b@example.org", true, 0},
        {"no body", "ann@example.org", nullptr, false, 0},
        {"nested too deep", "ann@example.org", nullptr, true, mail::kMaxDepth + 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        // A new fixture per case, with its own message, so that no property set for an earlier
        // case carries over.
        OutBoxFixture f;
        if (c.to != nullptr) f.message->SetPropertyValue(mail::kMessageTo, Text(c.to));
        if (c.replyTo != nullptr) f.message->SetPropertyValue(mail::kMessageReplyTo, Text(c.replyTo));
        if (c.body) {
            Reference<XDataContainer> root = Container("text/plain", "x");
            // Each round wraps the current root in one more multipart. Depth 0 leaves the text
            // part as root, and kMaxDepth + 1 puts one container more around it than the limit's
            // value.
            for (int i = 0; i < c.depth; ++i) {
                auto outer = Container("multipart/mixed");
                outer->insertPart(root, 0);
                root = outer;
            }
            f.SetBody(root);
        }
        EXPECT_THROW(f.Insert(), binding::IllegalArgumentException);
        // A refusal must leave the out-box as it was, not just report the error.
        EXPECT_TRUE(f.outBox->GetFiled().empty());
    }
}

TEST(Mime, ContainersAndCommandsRefuseWhatTheyCannotHold) {
    OutBoxFixture f;
    const auto root = Container("multipart/mixed");
    // A container inside itself would make a cycle that rendering could not walk to an end.
    EXPECT_THROW(root->insertPart(root, 0), binding::IllegalArgumentException);
    EXPECT_THROW(root->insertPart({}, 0), binding::IllegalArgumentException);
    // Index 1 is past the end of an empty container; inserting is possible up to the current
    // count, so only 0 would do here.
    EXPECT_THROW(root->insertPart(Container("text/plain"), 1), binding::IllegalArgumentException);
    root->insertPart(Container("text/plain", "b"), 0);
    // Inserting at 0 pushes "b" to index 1, so the order becomes a, b.
    root->insertPart(Container("text/plain", "a"), 0);
    EXPECT_EQ(root->getPartCount(), 2);
    EXPECT_EQ(root->getPart(0)->getData(), std::vector<uint8_t>{'a'});
    // Reading past the end gives an empty reference, whereas inserting there throws.
    EXPECT_FALSE(root->getPart(2));

    auto processor = mail::QueryCommandProcessor(f.message.get());
    EXPECT_THROW(processor->execute(u"delete", Any()), binding::IllegalArgumentException);
    // A message in a plain folder has no out-box to be filed into.
    auto loose = binding::QueryInterfaceAs<XPropertyAccessor>(f.folder->createContent(mail::kMessageType).get(),
                                                              binding::keys::kXPropertyAccessor);
    EXPECT_THROW(mail::QueryCommandProcessor(loose.get())->execute(mail::kInsertCommand, Any()),
                 binding::IllegalArgumentException);
    // An unknown content type is answered with an empty reference, not with an exception.
    EXPECT_FALSE(f.folder->createContent(u".murk/unknown"));
    // Disposed, a message files nothing.
    f.message->SetPropertyValue(mail::kMessageTo, Text("ann@example.org"));
    f.SetBody(Container("text/plain", "x"));
    dynamic_cast<binding::RemoteObject*>(f.message.get())->dispose();
    // Recipient and body were set beforehand, so disposal is the only thing left to refuse, and it
    // has its own exception type.
    EXPECT_THROW(f.Insert(), binding::ObjectDisposedException);
    EXPECT_TRUE(f.outBox->GetFiled().empty());
}

}  // namespace
