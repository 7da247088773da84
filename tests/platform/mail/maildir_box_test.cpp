/*
 * Checks how a mail file gets from a Maildir's new/ into a parsed message, and where the file goes
 * afterwards: cur/, refused/ or left in place. The parser tests work on strings in memory and use
 * the count of GMime parses to tell whether GMime was reached at all. The box tests deliver files
 * into a temporary Maildir and run the Qt event loop, because names and read results are reported
 * on later turns. Tests that signal a reader start the read on a second thread, wait for the parse
 * count to move and then signal the process. What must outlast a box is kept in refused/, so
 * several tests open a second box on the same folder to see it.
 */
#include "platform/mail/maildir_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/binding/service_manager.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/mime.h"
#include "platform/mail/maildir_message.h"
#include "tests/platform/mail/dying_reader.h"
#include "tests/support/test_support.h"

namespace {

using test_support::TempFolder;
namespace fs = std::filesystem;

QCoreApplication& App() {
    if (QCoreApplication::instance() == nullptr) {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so these are
        // static like the application itself.
        static int argc = 1;
        static char name[] = "maildir_box_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    return *QCoreApplication::instance();
}

// Runs the event loop until done, at most two seconds; then a little more
// so that late reports would show.
bool RunUntil(const std::function<bool()>& done) {
    // Events can only be processed once an application exists; the call makes one if no test has
    // yet.
    App();
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so that a condition met by the last batch of events counts;
    // false means that the 120000 ms ran out first.
    return done();
}
// Used to show that something does not happen: it gives a wrong report 100 ms to arrive. It makes
// no application itself, so App() must have run before, as the fixture's SetUp sees to.
void Drain() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The path comes back without a trailing slash; callers append "/new/" and the like, and compare
// it with resolved paths.
std::string MakeMaildir(const TempFolder& folder, const std::string& name) {
    const fs::path root = folder / name;
    for (const char* sub : {"new", "cur", "tmp"}) fs::create_directories(root / sub);
    return root.string();
}

// Delivers as a mail system does: written in tmp/, then renamed into new/.
void Deliver(const std::string& maildir, const std::string& name, const std::string& bytes) {
    const std::string tmp = maildir + "/tmp/" + name;
    {
        // The inner block closes the stream before the rename, so the bytes are written out by the
        // time the name appears in new/.
        std::ofstream out(tmp, std::ios::binary);
        out << bytes;
    }
    // A rename within one file system is a single step, so a box watching new/ cannot catch the
    // file half written.
    fs::rename(tmp, maildir + "/new/" + name);
}

// The sample has what the reading tests look for: an encoded subject, a date away from UTC, and
// two parts of which one is in base64. Tests that need a sender other than Ann, or a faulty
// header, build their own bytes.
constexpr char kMessage[] =
    "From: Ann <ann@example.org>\r\n"
    "Subject: <!> =?UTF-8?B?w6ltZQ==?=\r\n"
    "Date: Tue, 05 Mar 2024 10:00:00 +0100\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
    "--b\r\nContent-Type: text/x-vCalendar\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "QkVHSU46VkNBTEVOREFSDQpFTkQ6VkNBTEVOREFSDQo=\r\n--b--\r\n";

TEST(MaildirMessageTest, ReadsTitleSenderDateAndParts) {
    mail::MaildirMessage message;
    std::string why;
    ASSERT_TRUE(mail::ParseMaildirMessage(kMessage, message, why)) << why;
    // The title is compared as UTF-8 bytes. A hex escape in a literal runs on as long as hex
    // digits follow; it ends here because "m" is not one, so take care when changing the text
    // after it.
    EXPECT_EQ(message.title, "<!> \xC3\xA9me");
    EXPECT_EQ(message.from, std::optional<std::string>("ann@example.org"));
    EXPECT_EQ(message.dateCreated, std::optional<std::time_t>(1709629200));  // 09:00 UTC
    EXPECT_TRUE(mail::ContentTypeStartsWith(message.body.contentType, "multipart/mixed"));
    ASSERT_EQ(message.body.parts.size(), 2u);
    // The mail writes "text/x-vCalendar" and this asks in capitals, so the prefix must match
    // without regard to case.
    EXPECT_TRUE(mail::ContentTypeStartsWith(message.body.parts[1].contentType, "TEXT/X-VCALENDAR"));
    const std::string data(message.body.parts[1].data.begin(), message.body.parts[1].data.end());
    EXPECT_EQ(data, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");

    // As data containers, the tree a message's body holds.
    const binding::Reference<mail::XDataContainer> body = mail::MakeBodyContainers(message.body);
    ASSERT_EQ(body->getPartCount(), 2);
    EXPECT_EQ(binding::Narrow(body->getContentType()), "multipart/mixed");
    EXPECT_EQ(body->getPart(1)->getData(), message.body.parts[1].data);
    EXPECT_EQ(binding::Narrow(body->getPart(0)->getContentType()), "text/plain");
}

// Builds a message through its properties, renders it to MIME and parses that again, so that the
// writing and the reading side must agree on subject encoding, sender, date and part data.
TEST(MaildirMessageTest, ReadsBackWhatTheMailLayerSends) {
    mail::RegisterMailServices();
    const auto system = mail::QueryMailSystem(
        binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
    ASSERT_TRUE(system);
    const auto message = binding::QueryInterfaceAs<binding::XPropertyAccessor>(
        system->openFolder(u"file:///tmp/")->createContent(mail::kMessageType).get(),
        binding::keys::kXPropertyAccessor);
    ASSERT_TRUE(message);
    // Property values travel as wide strings in an Any, so the UTF-8 literals are widened first.
    const auto text = [](std::string_view value) {
        binding::Any any;
        any.SetString(binding::Wide(value));
        return any;
    };
    message->SetPropertyValue(mail::kMessageTo, text("bob@example.org"));
    message->SetPropertyValue(mail::kMessageFrom, text("Ann <ann@example.org>"));
    message->SetPropertyValue(mail::kTitle, text("<!> R\xC3\xA9union"));
    // The summary line has 12 + 100 = 112 characters and an "=" in it. Quoted-printable, for one,
    // would have to escape the sign and break the line, and whatever encoding is used, the bytes
    // must come back unchanged.
    const std::string calendar = "BEGIN:VCALENDAR\r\nSUMMARY:a=b " + std::string(100, 'x') + "\r\nEND:VCALENDAR\r\n";
    const auto part = [](const char* type, const std::string& data) {
        const binding::Reference<mail::XDataContainer> made = mail::MakeDataContainer();
        made->setContentType(binding::Wide(type));
        made->setData(std::vector<uint8_t>(data.begin(), data.end()));
        return made;
    };
    const binding::Reference<mail::XDataContainer> root = part("multipart/mixed", "");
    root->insertPart(part("text/plain", "Hello\r\n"), 0);
    root->insertPart(part("text/x-vCalendar", calendar), 1);
    binding::Any body;
    // The Any carries the body together with its interface type; a bare XInterface would not say
    // that this is a data container.
    body.SetInterface(binding::Reference<binding::XInterface>(root.get()), mail::XDataContainerType());
    message->SetPropertyValue(mail::kMessageBody, body);

    std::string mime;
    std::vector<std::string> recipients;
    std::string why;
    // The date is passed in rather than taken from the clock, so the value read back below can be
    // compared exactly.
    ASSERT_TRUE(mail::RenderMessage(*message, 1709629200, mime, recipients, why)) << why;
    mail::MaildirMessage read;
    ASSERT_TRUE(mail::ParseMaildirMessage(mime, read, why)) << why;
    EXPECT_EQ(read.title, "<!> R\xC3\xA9union");
    // The sender was set with a display name; only the address comes back.
    EXPECT_EQ(read.from, std::optional<std::string>("ann@example.org"));
    EXPECT_EQ(read.dateCreated, std::optional<std::time_t>(1709629200));
    ASSERT_EQ(read.body.parts.size(), 2u);
    EXPECT_TRUE(mail::ContentTypeStartsWith(read.body.parts[1].contentType, "text/x-vcalendar"));
    EXPECT_EQ(std::string(read.body.parts[1].data.begin(), read.body.parts[1].data.end()), calendar);
}

// Two mailboxes leave the sender void, and so does a group, even one with a single address in it.
// A bare address in angle brackets is enough to set it, and a missing sender does not keep a valid
// date from being read.
TEST(MaildirMessageTest, SenderAndDateVoidUnlessOneMailboxAndAValidDate) {
    const struct {
        const char* headers;
        bool hasFrom;
        bool hasDate;
    } cases[] = {
        {"From: a@b.c, d@e.f\r\nDate: garbage\r\n", false, false},
        {"From: Team: a@b.c;\r\n", false, false},
        {"Date: Tue, 05 Mar 2024 10:00:00 +0000\r\n", false, true},
        {"From: <a@b.c>\r\n", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        mail::MaildirMessage message;
        std::string why;
        // The parse must succeed in each case: a header that cannot be used leaves its field void
        // and does not refuse the message.
        ASSERT_TRUE(mail::ParseMaildirMessage(std::string(c.headers) + "Subject: s\r\n\r\nbody\r\n", message, why));
        EXPECT_EQ(message.from.has_value(), c.hasFrom);
        EXPECT_EQ(message.dateCreated.has_value(), c.hasDate);
    }
}

TEST(MaildirMessageTest, VouchesForTheFromOnlyWhereSenderAndReturnPathAgree) {
    std::string many;
    // One header more than the cap, through the "<=". Each of them agrees with the From, so it is
    // their number alone that must stop the vouching.
    for (size_t i = 0; i <= mail::kMaxSenderHeaders; ++i) many += "Return-Path: <a@b.c>\r\n";
    const struct {
        std::string headers;
        const char* vouched;  // null: none
    } cases[] = {
        {"From: a@b.c\r\n", "a@b.c"},
        {"Return-Path: <A@B.c>\r\nFrom: Ann <a@b.c>\r\nSender: a@b.C\r\n", "a@b.c"},
        {"Return-Path: <x@b.c>\r\nFrom: a@b.c\r\n", nullptr},
        {"From: a@b.c\r\nSender: x@b.c\r\n", nullptr},
        {"Return-Path: <>\r\nFrom: a@b.c\r\n", nullptr},
        {"Return-Path: <a@b.c>\r\nReturn-Path: <x@b.c>\r\nFrom: a@b.c\r\n", nullptr},
        {"From: a@b.c\r\nSender: a@b.c, x@b.c\r\n", nullptr},
        {"Return-Path: <a@b.c>\r\n", nullptr},
        {many + "From: a@b.c\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        mail::MaildirMessage message;
        std::string why;
        ASSERT_TRUE(mail::ParseMaildirMessage(c.headers + "Subject: s\r\n\r\nbody\r\n", message, why));
        const std::optional<std::string> vouched = mail::GetVouchedSender(message);
        if (c.vouched == nullptr) {
            // The streamed text is evaluated only when the check fails, that is when there is a
            // value to dereference.
            EXPECT_FALSE(vouched) << *vouched;
        } else {
            EXPECT_EQ(vouched, std::optional<std::string>(c.vouched));
        }
    }
}

TEST(MaildirMessageTest, RefusesTreesPastTheCaps) {
    std::string deep = "From: a@b.c\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    // The head opens b0, and each turn opens a multipart inside b(i) with the boundary b(i+1).
    // After twelve turns thirteen multiparts, b0 to b12, lie inside one another, with the text
    // part in the innermost.
    for (int i = 0; i < 12; ++i) {
        deep += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i + 1) +
                "\"\r\n\r\n";
    }
    deep += "--b12\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    // Closed from the inside out, so the nesting is well formed and its depth is what gets it
    // refused.
    for (int i = 12; i >= 0; --i) deep += "--b" + std::to_string(i) + "--\r\n";
    mail::MaildirMessage message;
    std::string why;
    EXPECT_FALSE(mail::ParseMaildirMessage(deep, message, why));
    // The reason is checked as well, so that a refusal by some other cap would not pass for this
    // one.
    EXPECT_NE(why.find("deeper"), std::string::npos) << why;

    std::string wide = "From: a@b.c\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    // All 1100 parts lie side by side in one multipart, which tests the number of parts without
    // the depth.
    for (int i = 0; i < 1100; ++i) wide += "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    wide += "--b--\r\n";
    EXPECT_FALSE(mail::ParseMaildirMessage(wide, message, why));
    EXPECT_NE(why.find("parts"), std::string::npos) << why;
}

// Shapes that made GMime build a tree of their whole size before the caps
// were checked: they are refused by the scan, and GMime never sees them.
TEST(MaildirMessageTest, RefusesHostileShapesBeforeBuildingTheTree) {
    const std::string head = "From: a@b.c\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    std::string emptyParts = head;
    // Each part is just its boundary line and an empty line, so 20000 of them take few bytes: a
    // limit on size would not catch them.
    for (int i = 0; i < 20000; ++i) emptyParts += "--b\r\n\r\n";
    std::string flatParts = head;
    for (int i = 0; i < 5000; ++i) flatParts += "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    std::string headers = "From: a@b.c\r\n";
    for (int i = 0; i < 20000; ++i) headers += "X-H: v\r\n";
    headers += "\r\nbody\r\n";
    std::string partHeaders = head + "--b\r\n";
    // The same header lines as above, but inside a part, so counting those at the head of the
    // message alone would miss them.
    for (int i = 0; i < 20000; ++i) partHeaders += "X-H: v\r\n";
    partHeaders += "\r\nx\r\n--b--\r\n";
    const struct {
        const char* label;
        // A reference, so the large strings are not copied into the table; they have to outlive
        // it.
        const std::string& bytes;
        const char* why;
    } cases[] = {
        {"empty parts", emptyParts, "parts"},
        {"flat parts", flatParts, "parts"},
        {"message headers", headers, "header lines"},
        {"part headers", partHeaders, "header lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t before = mail::GetMimeParseCount();
        mail::MaildirMessage message;
        std::string why;
        EXPECT_FALSE(mail::ParseMaildirMessage(c.bytes, message, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // The unchanged count is the proof that the refusal came before GMime was called and not
        // from a look at its finished tree.
        EXPECT_EQ(mail::GetMimeParseCount(), before);
    }
    // The scan stops at the cap rather than walking the whole message.
    const mail::MessageShape shape = mail::ScanMessageShape(emptyParts);
    // The message has 20000 boundary lines. A scan of all of it would count them all, while one
    // that stops gives the first number past the cap.
    EXPECT_EQ(shape.boundaryLines, mail::kMaxBoundaryLines + 1);
    // A message within the caps still reaches GMime.
    const std::size_t before = mail::GetMimeParseCount();
    mail::MaildirMessage message;
    std::string why;
    EXPECT_TRUE(mail::ParseMaildirMessage(kMessage, message, why)) << why;
    EXPECT_EQ(mail::GetMimeParseCount(), before + 1);
}

// An empty file (no bytes at all, not even a buffer) is no message, and
// GMime is not asked to read it.
TEST(MaildirMessageTest, AnEmptyFileIsNoMessage) {
    const std::size_t before = mail::GetMimeParseCount();
    mail::MaildirMessage message;
    std::string why;
    // A default string_view has a null data pointer as well as length zero, which an empty
    // std::string would not show.
    EXPECT_FALSE(mail::ParseMaildirMessage(std::string_view(), message, why));
    EXPECT_EQ(why, "the file holds no mail message");
    EXPECT_EQ(mail::GetMimeParseCount(), before);
}

// Gives each test a Maildir of its own named "in" and makes sure the application exists before a
// box or Drain needs it.
class MaildirBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that could not be made.
        ASSERT_TRUE(folder_.IsValid());
        App();
        maildir_ = MakeMaildir(folder_, "in");
    }
    TempFolder folder_{"tw-maildir"};
    std::string maildir_;
};

TEST_F(MaildirBoxTest, ResolvesOnlyNamedMaildirsOfTheUser) {
    const std::string other = MakeMaildir(folder_, "other");
    fs::create_directories(folder_ / "half" / "new");
    fs::create_directories(folder_ / "linked");
    // The link leads to a real new/, and cur/ and tmp/ below are real folders, so the link itself
    // is the one thing that can be wrong here.
    fs::create_directory_symlink(maildir_ + "/new", folder_ / "linked" / "new");
    fs::create_directories(folder_ / "linked" / "cur");
    fs::create_directories(folder_ / "linked" / "tmp");
    // "half", "linked" and "gone" are named so that their refusal must come from the state of the
    // folder; "other" is a complete Maildir and fails only for not being named. The first entry
    // ends in a slash, yet the URL must match with or without one.
    const std::vector<std::string> allowed = {maildir_ + "/", folder_.In("half"), folder_.In("linked"),
                                              folder_.In("gone")};
    const struct {
        std::string url;
        bool resolves;
    } cases[] = {
        {"file://" + maildir_, true},
        {"file://" + maildir_ + "/", true},
        {"file://" + folder_.Text() + "/%69n", true},  // escaped "i"
        {"pop3://h/u", false},
        {"file://" + other, false},                    // not named
        {"file://" + folder_.In("half"), false},       // no cur/, tmp/
        {"file://" + folder_.In("linked"), false},     // new/ a link
        {"file://" + folder_.In("gone"), false},       // missing
        {"file://" + maildir_ + "/new/..", false},     // not the named text
        {"file://host" + maildir_, false},
        {"file://" + maildir_ + "%00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string path;
        std::string why;
        EXPECT_EQ(mail::MaildirBox::ResolveInTray(c.url, allowed, path, why), c.resolves) << why;
        if (c.resolves) {
            // However the URL was written, with a slash at its end or an escaped letter, the path
            // comes out in one form.
            EXPECT_EQ(path, maildir_);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

// An in-tray named by a link (or a chain of links) is the folder it leads
// to, checked as the user's own; a chain longer than the system follows,
// or one that ends in another user's folder, is refused with its reason.
TEST_F(MaildirBoxTest, ResolvesALinkToTheUsersOwnMaildirOnce) {
    // Builds a chain from its far end. For length 2 it makes name1, leading to the target, then
    // name0, leading to name1, and returns name0, so following the result passes through exactly
    // that many links.
    const auto chain = [&](const std::string& name, int length, const std::string& target) {
        std::string next = target;
        for (int i = length; i-- > 0;) {
            const std::string link = folder_.In(name + std::to_string(i));
            fs::create_directory_symlink(next, link);
            next = link;
        }
        return next;
    };
    const std::string foreign = MakeMaildir(folder_, "foreign");
    // Giving a folder to another user takes privileges that a normal test run does not have. The
    // result is kept so that the loop can leave out the case that needs it.
    const bool chowned = ::chown(foreign.c_str(), 65534, 65534) == 0;
    // A relative link with ".." on its way, as "ln -s" makes them.
    fs::create_directories(folder_ / "deep");
    // A relative target counts from the folder that holds the link, so "../in" seen from deep/ is
    // maildir_.
    fs::create_directory_symlink("../in", folder_ / "deep" / "up");
    const struct {
        std::string label;
        std::string link;
        const char* why;  // empty: resolves to maildir_
    } cases[] = {
        {"one link", chain("one", 1, maildir_), ""},
        {"thirty links", chain("thirty", 30, maildir_), ""},
        {"a relative link", folder_.In("deep/up"), ""},
        {"forty-one links", chain("many", 41, maildir_), "more than 40 symbolic links"},
        {"a link to another user's folder", chain("theirs", 1, foreign), "belongs to another user"},
        {"a link to nothing", chain("dangling", 1, folder_.In("gone")), "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.label == "a link to another user's folder" && !chowned) continue;
        std::string path;
        std::string why;
        // The allowed list holds the link's own path and not its target: the user names the link,
        // and the path returned is the folder behind it.
        const bool resolves = mail::MaildirBox::ResolveInTray("file://" + c.link, {c.link}, path, why);
        // An empty reason in the table stands for a case that must resolve.
        EXPECT_EQ(resolves, *c.why == '\0') << why;
        if (resolves) {
            EXPECT_EQ(path, maildir_);
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST_F(MaildirBoxTest, ReportsEachFileOnceInNameOrderThenArrivals) {
    // Delivered against the order of their names, so that a report in order of arrival would be
    // noticed.
    Deliver(maildir_, "2", kMessage);
    Deliver(maildir_, "1", kMessage);
    mail::MaildirBox box(maildir_);
    std::vector<std::string> seen;
    std::string why;
    ASSERT_TRUE(box.Open([&seen](const std::string& name) { seen.push_back(name); }, why)) << why;
    EXPECT_TRUE(seen.empty());  // on a later turn
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 2; }));
    Deliver(maildir_, "3", kMessage);
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 3; }));
    // Opening the same box again must not repeat what it has already reported; after the drain the
    // list still holds three names.
    ASSERT_TRUE(box.Open([&seen](const std::string& name) { seen.push_back(name); }, why));
    Drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
    box.Close();
    Deliver(maildir_, "4", kMessage);
    Drain();
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(MaildirBoxTest, ReadsOnlySmallRegularFilesAndMovesThemToCur) {
    Deliver(maildir_, "good", kMessage);
    // 9 MiB in a regular file with a plain name, so its size is the only thing to refuse it for.
    Deliver(maildir_, "big", std::string(9u << 20, 'x'));
    Deliver(maildir_, "damaged", "\x01\x02 not a message\r\n--\r\n");
    // The target can be read under its own name, so a refusal here is due to the link and not to
    // what it leads to.
    fs::create_symlink(maildir_ + "/new/good", maildir_ + "/new/link");
    fs::create_directory(maildir_ + "/new/folder");
    mail::MaildirBox box(maildir_);
    const struct {
        const char* name;
        bool reads;
    } cases[] = {{"good", true}, {"big", false}, {"link", false}, {"folder", false}, {"../cur", false}, {"", false}};
    // The last two names are no plain file names: "../cur" would lead out of new/, and an empty
    // one would stand for new/ itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mail::MaildirMessage message;
        std::string why;
        EXPECT_EQ(box.ReadMessage(c.name, message, why), c.reads) << why;
    }
    // Damaged bytes give a message without headers, or none; never a crash.
    mail::MaildirMessage damaged;
    std::string why;
    // Either outcome is accepted for damaged bytes; what is held fast is that no sender is made up
    // from them.
    if (box.ReadMessage("damaged", damaged, why)) {
        EXPECT_FALSE(damaged.from.has_value());
    }

    ASSERT_TRUE(box.MarkRead("good", why)) << why;
    // In a Maildir the flags follow ":2," at the end of the name, and S stands for seen.
    EXPECT_TRUE(fs::exists(maildir_ + "/cur/good:2,S"));
    EXPECT_FALSE(fs::exists(maildir_ + "/new/good"));
    // A name taken in cur/ is never written over: the message is filed
    // under a new name, before its flags, and leaves new/.
    Deliver(maildir_, "good", "other");
    ASSERT_TRUE(box.MarkRead("good", why)) << why;
    EXPECT_FALSE(fs::exists(maildir_ + "/new/good"));
    // The sizes tell the two files apart: the first still has the whole sample, and the second has
    // the 5 bytes of "other".
    EXPECT_EQ(fs::file_size(maildir_ + "/cur/good:2,S"), std::string(kMessage).size());
    EXPECT_EQ(fs::file_size(maildir_ + "/cur/good-2:2,S"), 5u);
    Deliver(maildir_, "flagged:2,RF", kMessage);
    ASSERT_TRUE(box.MarkRead("flagged:2,RF", why)) << why;
    // S is added to the flags already there, and they are put in ASCII order, as the Maildir
    // format asks: RF becomes FRS.
    EXPECT_TRUE(fs::exists(maildir_ + "/cur/flagged:2,FRS"));
    Deliver(maildir_, "flagged:2,RF", kMessage);
    ASSERT_TRUE(box.MarkRead("flagged:2,RF", why)) << why;
    // The number goes before the ":2,", since anything after that would be read as flags.
    EXPECT_TRUE(fs::exists(maildir_ + "/cur/flagged-2:2,FRS"));

    // A name new/ takes but cur/ would not with its flags is filed under a
    // shorter one, cut between characters, and leaves new/ all the same.
    const std::string longName = std::string(245, 'l') + "\xC3\xA9" + "xxxxx";  // 252 bytes
    Deliver(maildir_, longName, kMessage);
    ASSERT_TRUE(box.MarkRead(longName, why)) << why;
    EXPECT_FALSE(fs::exists(maildir_ + "/new/" + longName));
    EXPECT_TRUE(fs::exists(maildir_ + "/cur/" + std::string(245, 'l') + ":2,S"));
}

// A message handled but left in new/ (it could be moved neither to cur/
// nor refused/) is listed, and no later Open reports it while it stays;
// one gone from new/ leaves the list.
TEST_F(MaildirBoxTest, AMessageLeftInNewIsNotReportedAgain) {
    Deliver(maildir_, "kept", kMessage);
    Deliver(maildir_, "other", kMessage);
    std::string why;
    {
        // This box goes away at the end of the block, so what the second box knows about "kept"
        // must come from the disk.
        mail::MaildirBox box(maildir_);
        ASSERT_TRUE(box.LeaveInNew("kept", why)) << why;
        ASSERT_TRUE(box.LeaveInNew("other", why)) << why;
        EXPECT_FALSE(box.LeaveInNew("../cur", why));
    }
    // With its file gone from new/, the entry for "other" has to be dropped at the next Open;
    // otherwise the later delivery of that name would be passed over.
    fs::remove(maildir_ + "/new/other");
    Deliver(maildir_, "fresh", kMessage);
    mail::MaildirBox box(maildir_);
    std::vector<std::string> seen;
    ASSERT_TRUE(box.Open([&seen](const std::string& name) { seen.push_back(name); }, why)) << why;
    ASSERT_TRUE(RunUntil([&] { return !seen.empty(); }));
    // Waits on after the first report, as "kept" could still turn up late.
    Drain();
    EXPECT_EQ(seen, std::vector<std::string>{"fresh"});
    EXPECT_TRUE(fs::exists(maildir_ + "/new/kept"));
    // A delivery of the name once gone is a new message.
    Deliver(maildir_, "other", kMessage);
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), "other");
    ASSERT_TRUE(box.LeaveInNew("fresh", why)) << why;
    std::ifstream list(maildir_ + "/refused/" + mail::kLeftList, std::ios::binary);
    const std::string names((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    // Names are kept in order, each ended by a NUL, which no file name can hold: 6 + 5 = 11 bytes.
    // The length is given because a string made from the literal alone would end at the first NUL.
    // "other" is no longer among them.
    EXPECT_EQ(names, std::string("fresh\0kept\0", 11));
}

TEST_F(MaildirBoxTest, RefusedMessagesAreSetAsideAndLinksLeftAlone) {
    std::string parts = "Subject: x\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    // 5000 empty parts are refused for their number, whereas "big" is refused for its size, so
    // both kinds of refusal are set aside below.
    for (int i = 0; i < 5000; ++i) parts += "--b\r\n\r\n";
    Deliver(maildir_, "good", kMessage);
    Deliver(maildir_, "big", std::string(9u << 20, 'x'));
    Deliver(maildir_, "parts", parts);
    fs::create_symlink(maildir_ + "/new/good", maildir_ + "/new/link");
    const struct {
        const char* name;
        mail::ReadOutcome outcome;
    } cases[] = {{"good", mail::ReadOutcome::kRead},
                 {"big", mail::ReadOutcome::kRefused},
                 {"parts", mail::ReadOutcome::kRefused},
                 {"link", mail::ReadOutcome::kMissing},
                 {"gone", mail::ReadOutcome::kMissing}};
    mail::MaildirBox box(maildir_);
    std::string why;
    // The box is opened with a callback that does nothing, as this test names the files to read
    // itself.
    ASSERT_TRUE(box.Open([](const std::string&) {}, why)) << why;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool called = false;
        box.ReadMessageLater(c.name, [&](mail::ReadOutcome outcome, mail::MaildirMessage& message, const std::string&) {
            called = true;
            EXPECT_EQ(outcome, c.outcome);
            if (outcome == mail::ReadOutcome::kRead) {
                EXPECT_EQ(message.from, std::optional<std::string>("ann@example.org"));
            }
        });
        EXPECT_FALSE(called);  // on a later turn
        // Waits within the loop turn, because the callback writes to locals of that turn.
        ASSERT_TRUE(RunUntil([&] { return called; }));
    }
    ASSERT_TRUE(box.SetAside("parts", why)) << why;
    ASSERT_TRUE(box.SetAside("big", why)) << why;
    EXPECT_TRUE(fs::exists(maildir_ + "/refused/parts"));
    EXPECT_FALSE(fs::exists(maildir_ + "/new/parts"));
    // The mask leaves the permission bits, which must be exactly the owner's: set-aside mail is
    // not open to other users.
    EXPECT_EQ(fs::status(maildir_ + "/refused").permissions() & fs::perms::all, fs::perms::owner_all);
    // Never over a file already set aside: under a new name, told where;
    // never out of new/.
    Deliver(maildir_, "parts", "other");
    std::string where;
    ASSERT_TRUE(box.SetAside("parts", why, &where)) << why;
    // The caller learns the new name through the optional third argument, as it can no longer work
    // it out from the message's name.
    EXPECT_EQ(where, maildir_ + "/refused/parts-2");
    EXPECT_FALSE(fs::exists(maildir_ + "/new/parts"));
    EXPECT_EQ(fs::file_size(maildir_ + "/refused/parts"), parts.size());
    EXPECT_EQ(fs::file_size(where), 5u);
    EXPECT_FALSE(box.SetAside("../cur", why));
}

// The real reader killed from outside while it reads a message: the
// message waits in new/ for the next start; killed so a second time, it is
// refused with that reason. Either is told apart from the processor limit.
TEST_F(MaildirBoxTest, AMessageWhoseReaderIsKilledFromOutsideIsReadAgainAndTwiceIsRefused) {
    // The long address list keeps the parser busy, so that the signal arrives while it is still
    // reading.
    std::string slow = "From: a@b.c\r\nTo: ";
    for (int i = 0; i < 200000; ++i) slow += "a,";
    Deliver(maildir_, "slow", slow + "\r\nSubject: s\r\n\r\nbody\r\n");
    // Both limits are set far beyond the length of the test, so that neither can be what ends the
    // reader.
    mail::MailReaderLimits limits;
    limits.cpuSeconds = 600;
    limits.wallSeconds = 600;
    mail::MailReader reader(limits);
    // Reads "slow" once and kills the reader during it. The read blocks, so it runs on a thread of
    // its own, while this one waits for the parse count to move before it sends the signal.
    const auto readAndKill = [&](std::string& why) {
        const std::size_t before = mail::GetMimeParseCount();
        mail::ReadOutcome outcome = mail::ReadOutcome::kRead;
        std::thread reading([&] {
            mail::MaildirMessage message;
            outcome = mail::MaildirBox::ReadMessageFile(maildir_, "slow", message, why, &reader);
        });
        while (mail::GetMimeParseCount() == before) std::this_thread::yield();
        EXPECT_EQ(::kill(reader.GetReaderId(), SIGKILL), 0);
        // The outcome and the reason are written by the other thread, so they may be looked at
        // only after the join.
        reading.join();
        return outcome;
    };
    std::string why;
    EXPECT_EQ(readAndKill(why), mail::ReadOutcome::kDeferred);
    EXPECT_NE(why.find("read again at the next start: the mail reader was ended from outside while reading it "
                       "(signal 9)"),
              std::string::npos)
        << why;
    EXPECT_TRUE(fs::exists(maildir_ + "/new/slow"));
    // The first end was noted by a mark in refused/, and finding that mark is what turns a second
    // deferral into a refusal.
    EXPECT_EQ(readAndKill(why), mail::ReadOutcome::kRefused);
    EXPECT_NE(why.find("ended twice while reading it, not by its limits"), std::string::npos) << why;
    // A process past its hard processor limit is ended by SIGKILL too, so the signal alone does
    // not tell the two causes apart.
    EXPECT_EQ(why.find("processor time"), std::string::npos) << why;
    // Its mark goes once it is refused.
    EXPECT_FALSE(fs::exists(maildir_ + "/refused/" + std::string(mail::kEndedMarker) + "slow"));
}

// The real reader stopped from outside (SIGSTOP) while it reads: neither
// its limits nor the message are to blame, however often it happens. The
// message waits in new/, unmarked, long before the wall-clock limit, and
// the next message gets a reader that is not stopped.
TEST_F(MaildirBoxTest, AMessageWhoseReaderIsStoppedFromOutsideWaitsUnblamed) {
    std::string slow = "From: a@b.c\r\nTo: ";
    for (int i = 0; i < 200000; ++i) slow += "a,";
    Deliver(maildir_, "slow", slow + "\r\nSubject: s\r\n\r\nbody\r\n");
    Deliver(maildir_, "good", kMessage);
    mail::MailReaderLimits limits;
    limits.cpuSeconds = 600;
    // Kept at 10 s, so that a stop which went unnoticed would end as a time-out and fail the check
    // of the outcome.
    limits.wallSeconds = 10;
    mail::MailReader reader(limits);
    // Two rounds, because a reader killed twice gets its message refused; a stopped one must be
    // deferred the second time as well.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = mail::GetMimeParseCount();
        mail::ReadOutcome outcome = mail::ReadOutcome::kRead;
        std::string why;
        std::thread reading([&] {
            mail::MaildirMessage message;
            outcome = mail::MaildirBox::ReadMessageFile(maildir_, "slow", message, why, &reader);
        });
        while (mail::GetMimeParseCount() == before) std::this_thread::yield();
        // Kept for the comparison at the end of the round, when the reader object has gone on to
        // another process.
        const pid_t stopped = reader.GetReaderId();
        EXPECT_EQ(::kill(stopped, SIGSTOP), 0);
        // SIGSTOP does not end the process, so the read can return here only because the client
        // notices the stop by itself.
        reading.join();
        EXPECT_EQ(outcome, mail::ReadOutcome::kDeferred);
        EXPECT_NE(why.find("read again at the next start: the mail reader was stopped from outside while reading it"),
                  std::string::npos)
            << why;
        EXPECT_TRUE(fs::exists(maildir_ + "/new/slow"));
        EXPECT_FALSE(fs::exists(maildir_ + "/refused/" + std::string(mail::kEndedMarker) + "slow"));
        mail::MaildirMessage message;
        EXPECT_EQ(mail::MaildirBox::ReadMessageFile(maildir_, "good", message, why, &reader), mail::ReadOutcome::kRead)
            << why;
        EXPECT_NE(reader.GetReaderId(), stopped);
    }
}

// A client that ends while its reader reads a message (killed at the hook,
// the reader never at fault) leaves the message marked: the next start
// reads it again, as one whose reader was ended from outside once, and
// tells nothing; when the client ends reading it a second time, the start
// after sets it aside and names it. The rest is read each time.
TEST_F(MaildirBoxTest, AMessageWhoseReadingEndedTheClientIsReadAgainOnceThenSetAside) {
    Deliver(maildir_, "fatal", kMessage);
    Deliver(maildir_, "good", kMessage);
    std::string why;
    for (const bool again : {true, false}) {
        SCOPED_TRACE(again ? "the first end" : "the second end");
        // The child process dies at the hook, before it can clear its mark, while this process
        // lives on to play the next start.
        ASSERT_TRUE(test_support::ReadMessageAndDie(maildir_, "fatal"));
        EXPECT_TRUE(fs::exists(maildir_ + "/new/fatal"));
        mail::MaildirBox box(maildir_);
        std::vector<std::string> seen;
        ASSERT_TRUE(box.Open([&seen](const std::string& name) { seen.push_back(name); }, why)) << why;
        // Checked before the event loop runs: Open itself decides whether the message stays in
        // new/ or is set aside.
        EXPECT_EQ(fs::exists(maildir_ + "/new/fatal"), again);
        EXPECT_EQ(fs::exists(maildir_ + "/refused/fatal"), !again);
        const std::vector<std::string> unfinished = box.TakeUnfinished();
        if (again) {
            // The first element is read only if the check fails, and then the list is not empty.
            EXPECT_TRUE(unfinished.empty()) << unfinished[0];
        } else {
            ASSERT_EQ(unfinished.size(), 1u);
            EXPECT_NE(unfinished[0].find("fatal"), std::string::npos) << unfinished[0];
            EXPECT_NE(unfinished[0].find("stopped twice while reading"), std::string::npos) << unfinished[0];
        }
        // Taking the list empties it, so the same message is not told twice.
        EXPECT_TRUE(box.TakeUnfinished().empty());
        // After the first end both messages are reported again; after the second only "good" is
        // left in new/ to report.
        ASSERT_TRUE(RunUntil([&] { return seen.size() == (again ? 2u : 1u); }));
        const std::vector<std::string> read = again ? std::vector<std::string>{"fatal", "good"}
                                                    : std::vector<std::string>{"good"};
        EXPECT_EQ(seen, read);
    }
    // A read that ends leaves no marker behind.
    mail::MaildirMessage message;
    EXPECT_EQ(mail::MaildirBox::ReadMessageFile(maildir_, "good", message, why), mail::ReadOutcome::kRead) << why;
    // Only the message set aside may be in refused/ now: a mark left by the read of "good" would
    // show up as a second entry.
    for (const auto& entry : fs::directory_iterator(maildir_ + "/refused")) {
        EXPECT_EQ(entry.path().filename(), "fatal");
    }
}

// Read in full after one end of the client, the message starts afresh: a
// later end while reading it is again only its first.
TEST_F(MaildirBoxTest, AReadAfterTheClientEndedForgetsThatEnd) {
    Deliver(maildir_, "slow", kMessage);
    std::string why;
    ASSERT_TRUE(test_support::ReadMessageAndDie(maildir_, "slow"));
    {
        mail::MaildirBox box(maildir_);
        ASSERT_TRUE(box.Open([](const std::string&) {}, why)) << why;
        mail::MaildirMessage message;
        // Reading to the end is what clears the mark of the first end.
        EXPECT_EQ(mail::MaildirBox::ReadMessageFile(maildir_, "slow", message, why), mail::ReadOutcome::kRead) << why;
    }
    ASSERT_TRUE(test_support::ReadMessageAndDie(maildir_, "slow"));
    mail::MaildirBox box(maildir_);
    ASSERT_TRUE(box.Open([](const std::string&) {}, why)) << why;
    // The client has ended twice by now, but with a full read in between, so the message must
    // still be waiting in new/ and not be set aside.
    EXPECT_TRUE(fs::exists(maildir_ + "/new/slow"));
    EXPECT_TRUE(box.TakeUnfinished().empty());
}

TEST_F(MaildirBoxTest, AReadStillRunningWhenTheBoxGoesIsDropped) {
    Deliver(maildir_, "good", kMessage);
    // Declared outside the block so that it outlives the box: a callback that came too late would
    // still have it to set, and would be noticed.
    bool called = false;
    {
        mail::MaildirBox box(maildir_);
        std::string why;
        ASSERT_TRUE(box.Open([](const std::string&) {}, why)) << why;
        box.ReadMessageLater("good", [&called](mail::ReadOutcome, mail::MaildirMessage&, const std::string&) {
            called = true;
        });
    }
    // The box went while the read was pending; this gives its result the time to arrive if it had
    // not been dropped.
    Drain();
    EXPECT_FALSE(called);
}

TEST_F(MaildirBoxTest, KeepsPropertiesAndSkipsMessageOpensAfterClose) {
    mail::MaildirBox box(maildir_);
    binding::Any title;
    title.SetString(binding::UString(u"TwMurkReceiver"));
    box.SetPropertyValues({{binding::UString(u"Title"), title}});
    binding::UString text;
    EXPECT_TRUE(box.GetPropertyValue(u"Title").GetString(text));
    EXPECT_EQ(text, binding::UString(u"TwMurkReceiver"));
    // A property that was not set reads as void and not as an empty text.
    EXPECT_TRUE(box.GetPropertyValue(u"UserName").IsVoid());

    std::string why;
    ASSERT_TRUE(box.Open([](const std::string&) {}, why));
    int done = 0;
    box.OpenMessage([&done] { ++done; });
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(RunUntil([&] { return done == 1; }));
    box.OpenMessage([&done] { ++done; });
    // Closed before the event loop gets a turn, so the second callback is still pending and must
    // be dropped; the count stays at 1.
    box.Close();
    Drain();
    EXPECT_EQ(done, 1);
}

}  // namespace
