#include "platform/mail/mail_reader.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/mail/mail_system.h"
#include "platform/mail/mime.h"
#include "platform/mail/reader_answer.h"

namespace {

namespace fs = std::filesystem;

std::string Repeat(const std::string& text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

// Little-endian numbers and texts as an answer holds them.
std::string Number(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
std::string Text(const std::string& text) { return Number(text.size(), 4) + text; }

const std::string kHead = std::string("TWMR") + '\x01';
const std::string kMessageHead = kHead + '\x00';

// A leaf part: its type, its data, no parts.
std::string Leaf(const std::string& type = "text/plain", const std::string& data = "") {
    return Text(type) + Text(data) + Number(0, 4);
}
// A message answer with no sender and the body given.
std::string Answer(const std::string& body, const std::string& paths = Number(0, 4)) {
    return kMessageHead + Text("s") + '\x00' + paths + body;
}

mail::MaildirMessage Sample() {
    mail::MaildirMessage message;
    message.title = "<!> Planning";
    message.from = "ann@example.org";
    message.dateCreated = 1709629200;
    message.senderPaths = {"ann@example.org", ""};
    message.body.contentType = "multipart/mixed";
    message.body.parts.resize(2);
    message.body.parts[0].contentType = "text/plain";
    message.body.parts[0].data = {'h', 'i'};
    message.body.parts[1].contentType = "text/x-vcalendar";
    message.body.parts[1].data = {'\0', 'B', '\r', '\n'};
    return message;
}

void ExpectSame(const mail::MessagePart& a, const mail::MessagePart& b) {
    EXPECT_EQ(a.contentType, b.contentType);
    EXPECT_EQ(a.data, b.data);
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (std::size_t i = 0; i < a.parts.size(); ++i) ExpectSame(a.parts[i], b.parts[i]);
}

TEST(ReaderAnswerTest, AMessageAndARefusalComeThroughWhole) {
    const mail::MaildirMessage sent = Sample();
    std::string answer;
    std::string why;
    ASSERT_TRUE(mail::EncodeReaderAnswer(sent, answer, why)) << why;
    mail::MaildirMessage read;
    ASSERT_EQ(mail::DecodeReaderAnswer(answer, read, why), mail::AnswerKind::kMessage) << why;
    EXPECT_EQ(read.title, sent.title);
    EXPECT_EQ(read.from, sent.from);
    EXPECT_EQ(read.dateCreated, sent.dateCreated);
    EXPECT_EQ(read.senderPaths, sent.senderPaths);
    EXPECT_FALSE(read.senderPathsCut);
    ExpectSame(read.body, sent.body);

    ASSERT_EQ(mail::DecodeReaderAnswer(mail::EncodeReaderRefusal("too deep"), read, why), mail::AnswerKind::kRefused);
    EXPECT_EQ(why, "too deep");

    mail::MaildirMessage longFrom;
    longFrom.from = std::string(mail::kMaxAnswerAddress + 1, 'a');
    EXPECT_FALSE(mail::EncodeReaderAnswer(longFrom, answer, why));
    EXPECT_NE(why.find("address"), std::string::npos) << why;
}

// What a reader steered by its mail could answer: each is refused with
// what is wrong, nothing of it taken.
TEST(ReaderAnswerTest, LyingAnswersAreRefusedWithWhatIsWrong) {
    std::string tooMany = Text("multipart/mixed") + Text("") + Number(mail::kMaxParts, 4);
    for (int i = 0; i < mail::kMaxParts; ++i) tooMany += Leaf();
    std::string deep;
    for (int i = 0; i <= mail::kMaxDepth; ++i) deep += Text("multipart/mixed") + Text("") + Number(1, 4);
    deep += Leaf();
    std::string paths = Number(mail::kMaxSenderHeaders + 1, 4);
    for (std::size_t i = 0; i <= mail::kMaxSenderHeaders; ++i) paths += Text("a@b.c");
    const struct {
        const char* label;
        std::string answer;
        const char* why;
    } cases[] = {
        {"nothing", "", "start"},
        {"another magic", "TWMX" + std::string("\x01\x00", 2), "start"},
        {"another version", std::string("TWMR\x02\x00", 6), "start"},
        {"an unknown kind", kHead + '\x07', "kind"},
        {"a subject longer than what is left", kMessageHead + Number(0xFFFFFFFFu, 4) + "s", "past the end"},
        {"a cut number", kMessageHead + Text("s") + '\x00' + Number(0, 2), "inside a number"},
        {"unknown flags", kMessageHead + Text("s") + '\x40' + Number(0, 4) + Leaf(), "flags"},
        {"an empty sender", kMessageHead + Text("s") + '\x01' + Text("") + Number(0, 4) + Leaf(), "empty"},
        {"a NUL in a sender", kMessageHead + Text("s") + '\x01' + Text(std::string("a\0b", 3)) + Number(0, 4) + Leaf(),
         "NUL"},
        {"too many sender paths", Answer(Leaf(), paths), "sender paths"},
        {"a part count past what is left", Answer(Text("multipart/mixed") + Text("") + Number(0xFFFFFFFFu, 4)),
         "more parts"},
        {"too many parts", Answer(tooMany), "parts"},
        {"parts too deep", Answer(deep), "deeper"},
        {"data past the end", Answer(Text("text/plain") + Number(100, 4) + "abc"), "past the end"},
        {"a long content type", Answer(Leaf(std::string(mail::kMaxAnswerType + 1, 't'))), "longer"},
        {"bytes after the end", Answer(Leaf()) + "x", "follow"},
        {"an empty reason", kHead + '\x01' + Text(""), "empty"},
        {"a reason past its cap", kHead + '\x01' + Text(std::string(mail::kMaxAnswerReason + 1, 'r')), "longer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        mail::MaildirMessage read;
        std::string why;
        EXPECT_EQ(mail::DecodeReaderAnswer(c.answer, read, why), mail::AnswerKind::kMalformed);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_TRUE(read.title.empty());
        EXPECT_TRUE(read.body.parts.empty());
    }
}

// The quadratic address list: each "a," makes the parser look at the
// whole list again, minutes of processor time for 400 KB.
std::string QuadraticMail() { return "From: a@b.c\r\nTo: " + Repeat("a,", 200000) + "\r\nSubject: s\r\n\r\nbody\r\n"; }

// Past the scan, as its caps cannot see everything: the parser recurses
// once per group of the attached message until its stack is gone.
std::string RecursingMail() {
    return "From: a@b.c\r\nSubject: s\r\nContent-Type:" + std::string(9000, ' ') + "message/rfc822\r\n\r\nTo: " +
           Repeat("g:", 500000) + "\r\n\r\nbody\r\n";
}

// The real reader, beside this program, as the client starts it.
TEST(MailReaderTest, ReadsAMessageInAProcessOfItsOwn) {
    mail::MailReader reader;
    const std::size_t before = mail::GetMimeParseCount();
    const std::string mail =
        "From: Ann <ann@example.org>\r\nSender: ann@example.org\r\nSubject: <!> Planning\r\n"
        "Date: Tue, 05 Mar 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nnote\r\n"
        "--b\r\nContent-Type: text/x-vCalendar\r\nContent-Transfer-Encoding: base64\r\n\r\nQkVHSU46VkNBTEVOREFS\r\n"
        "--b--\r\n";
    mail::MaildirMessage message;
    std::string why;
    ASSERT_EQ(reader.Read(mail, message, why), mail::ReaderVerdict::kRead) << why;
    EXPECT_EQ(mail::GetMimeParseCount(), before + 1);
    EXPECT_EQ(message.title, "<!> Planning");
    EXPECT_EQ(message.from, "ann@example.org");
    EXPECT_EQ(message.dateCreated, 1709629200);
    EXPECT_EQ(message.senderPaths, std::vector<std::string>{"ann@example.org"});
    ASSERT_EQ(message.body.parts.size(), 2u);
    EXPECT_TRUE(mail::ContentTypeStartsWith(message.body.parts[1].contentType, "text/x-vcalendar"));
    EXPECT_EQ(std::string(message.body.parts[1].data.begin(), message.body.parts[1].data.end()), "BEGIN:VCALENDAR");

    // What GMime refuses comes back as a refusal.
    EXPECT_EQ(reader.Read("", message, why), mail::ReaderVerdict::kRefused);
    EXPECT_NE(why.find("no mail message"), std::string::npos) << why;
}

// Each hostile mail ends only the reader reading it, with its reason;
// the limits are the client's own, or lower ones so the cases stay short.
TEST(MailReaderTest, HostileMailsEndOnlyTheirReaderWithTheirReason) {
    // A small stack overflows after few groups: the parser does more for
    // each the deeper it is.
    mail::MailReaderLimits stack;
    stack.stackBytes = 4u << 20;
    stack.cpuSeconds = 120;
    stack.wallSeconds = 300;
    mail::MailReaderLimits cpu;
    cpu.cpuSeconds = 1;
    mail::MailReaderLimits wall;
    wall.wallSeconds = 1;
    wall.cpuSeconds = 600;
    mail::MailReaderLimits memory;
    memory.memoryBytes = 8u << 20;
    const struct {
        const char* label;
        std::string mail;
        mail::MailReaderLimits limits;
        const char* why;
    } cases[] = {
        {"a crash", RecursingMail(), stack, "crashed"},
        {"processor time", QuadraticMail(), cpu, "1 s of processor time"},
        {"a time-out", QuadraticMail(), wall, "longer than 1 s"},
        {"memory", "Subject: s\r\n\r\n" + Repeat(std::string(78, 'x') + "\r\n", 80000), memory, "8 MiB of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        mail::MailReader reader(c.limits);
        mail::MaildirMessage message;
        std::string why;
        EXPECT_EQ(reader.Read(c.mail, message, why), mail::ReaderVerdict::kRefused);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // The next mail is read as ever.
        EXPECT_EQ(reader.Read("Subject: next\r\n\r\nbody\r\n", message, why), mail::ReaderVerdict::kRead) << why;
        EXPECT_EQ(message.title, "next");
    }
}

// A reader that does not keep to its part (stood in for by scripts) costs
// its one mail, with what it did.
class FakeReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tw-mailread-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        mail::SetMailReaderFolder(folder_.string());
    }
    void TearDown() override {
        mail::SetMailReaderFolder({});
        fs::remove_all(folder_);
    }
    void Script(const std::string& body) {
        const fs::path program = folder_ / mail::kMailReaderName;
        fs::remove(program);
        std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }

    fs::path folder_;
};

TEST_F(FakeReaderTest, ALyingOrStuckReaderCostsOnlyItsMail) {
    const auto refused = mail::ReaderVerdict::kRefused;
    const auto outside = mail::ReaderVerdict::kEndedFromOutside;
    const struct {
        const char* label;
        const char* script;
        mail::ReaderVerdict verdict;
        const char* why;
    } cases[] = {
        {"no answer", "exit 0", refused, "does not read"},
        {"words instead of an answer", "printf '\\005\\000\\000\\000hello'; exec sleep 600", refused,
         "does not read"},
        {"a length past the cap", "echo hello; exec sleep 600", refused, "longer than"},
        {"an answer cut short", "printf '\\010\\000\\000\\000TWMR'", refused, "does not read"},
        {"an endless answer", "exec cat /dev/zero", refused, "bytes follow"},
        {"an end by a signal", "kill -SEGV $$", refused, "crashed reading it (signal 11)"},
        {"an exit code", "exit 7", refused, "exit code 7"},
        {"an answer kept open", "exec sleep 600", refused, "longer than 1 s"},
        {"a process that outlives its answer", "exec >&-; exec sleep 600", refused, "longer than 1 s"},
        // Not by its limits: the mail is not to blame.
        {"killed from outside", "kill -KILL $$", outside, "ended from outside while reading it (signal 9)"},
        {"ended by an administrator", "kill -TERM $$", outside, "(signal 15)"},
    };
    mail::MailReaderLimits limits;
    limits.wallSeconds = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each says it is ready first, as the reader does once its limits
        // are set.
        Script(std::string("printf R; ") + c.script);
        mail::MailReader reader(limits);
        mail::MaildirMessage message;
        std::string why;
        EXPECT_EQ(reader.Read("Subject: s\r\n\r\nbody\r\n", message, why), c.verdict);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // A reader that ends before it is ready, or no reader at all, is no
    // fault of the mail: it stays to be read.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "ended at its start" : "no reader");
        if (present) {
            Script("exit 0");
        } else {
            fs::remove(folder_ / mail::kMailReaderName);
        }
        mail::MailReader reader;
        mail::MaildirMessage message;
        std::string why;
        EXPECT_EQ(reader.Read("Subject: s\r\n\r\nbody\r\n", message, why), mail::ReaderVerdict::kNotStarted);
        EXPECT_NE(why.find(present ? "ended at its start" : "cannot be started"), std::string::npos) << why;
    }
}

// A mail that takes its reader to the memory limit is told so wherever in
// the reading the memory runs out (the parser, the answer, the runtime's
// own reports), never as a crash or a time-out. Under the sanitizer some
// of these limits leave the reader waiting for ever at its limit: the
// time-out then finds it there.
TEST(MailReaderTest, AMailPastTheMemoryLimitIsToldSoAtEveryLimit) {
    const std::string mail = "Subject: s\r\n\r\n" + Repeat(std::string(78, 'x') + "\r\n", 80000);
    for (const std::size_t mib : {16u, 32u, 38u}) {
        SCOPED_TRACE(mib);
        mail::MailReaderLimits limits;
        limits.memoryBytes = mib << 20;
        limits.wallSeconds = 6;
        mail::MailReader reader(limits);
        mail::MaildirMessage message;
        std::string why;
        if (reader.Read(mail, message, why) == mail::ReaderVerdict::kRead) continue;
        EXPECT_NE(why.find("needs more than " + std::to_string(mib) + " MiB of memory"), std::string::npos) << why;
    }
}

// One reader serves mail after mail; a failure costs it, and the next
// mail gets a new one. The limits hold per mail, however many came before.
TEST(MailReaderTest, OneReaderServesManyMails) {
    mail::MailReaderLimits limits;
    limits.memoryBytes = 8u << 20;
    mail::MailReader reader(limits);
    mail::MaildirMessage message;
    std::string why;
    pid_t first = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(reader.Read("Subject: m" + std::to_string(i) + "\r\n\r\nbody\r\n", message, why),
                  mail::ReaderVerdict::kRead)
            << why;
        EXPECT_EQ(message.title, "m" + std::to_string(i));
        if (i == 0) first = reader.GetReaderId();
        EXPECT_NE(reader.GetReaderId(), 0);
        EXPECT_EQ(reader.GetReaderId(), first);
    }
    // A refusal of its own keeps the reader; one by a limit ends it.
    EXPECT_EQ(reader.Read("", message, why), mail::ReaderVerdict::kRefused);
    EXPECT_EQ(reader.GetReaderId(), first);
    EXPECT_EQ(reader.Read("Subject: s\r\n\r\n" + Repeat(std::string(78, 'x') + "\r\n", 80000), message, why),
              mail::ReaderVerdict::kRefused);
    EXPECT_NE(why.find("8 MiB of memory"), std::string::npos) << why;
    ASSERT_EQ(reader.Read("Subject: after\r\n\r\nbody\r\n", message, why), mail::ReaderVerdict::kRead) << why;
    EXPECT_NE(reader.GetReaderId(), first);

    // The processor limit of a mail that follows others is its own.
    mail::MailReaderLimits cpu;
    cpu.cpuSeconds = 1;
    mail::MailReader busy(cpu);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(busy.Read("Subject: s\r\n\r\nbody\r\n", message, why), mail::ReaderVerdict::kRead) << why;
    }
    const pid_t served = busy.GetReaderId();
    EXPECT_EQ(busy.Read(QuadraticMail(), message, why), mail::ReaderVerdict::kRefused);
    EXPECT_NE(why.find("1 s of processor time"), std::string::npos) << why;
    ASSERT_EQ(busy.Read("Subject: last\r\n\r\nbody\r\n", message, why), mail::ReaderVerdict::kRead) << why;
    EXPECT_NE(busy.GetReaderId(), served);
}

// The real reader killed while it reads (as an administrator or the
// kernel's out-of-memory killer would): not the mail's fault, and not
// taken for the processor limit; the next mail gets a new reader.
TEST(MailReaderTest, AReaderKilledFromOutsideIsNotTheMailsFault) {
    mail::MailReaderLimits limits;
    limits.cpuSeconds = 600;
    limits.wallSeconds = 600;
    mail::MailReader reader(limits);
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::size_t before = mail::GetMimeParseCount();
        mail::ReaderVerdict verdict = mail::ReaderVerdict::kRead;
        std::string why;
        std::thread reading([&] {
            mail::MaildirMessage message;
            verdict = reader.Read(QuadraticMail(), message, why);
        });
        while (mail::GetMimeParseCount() == before) std::this_thread::yield();
        ASSERT_EQ(::kill(reader.GetReaderId(), signal), 0);
        reading.join();
        EXPECT_EQ(verdict, mail::ReaderVerdict::kEndedFromOutside);
        EXPECT_NE(why.find("ended from outside while reading it (signal " + std::to_string(signal) + ")"),
                  std::string::npos)
            << why;
        mail::MaildirMessage message;
        EXPECT_EQ(reader.Read("Subject: next\r\n\r\nbody\r\n", message, why), mail::ReaderVerdict::kRead) << why;
    }
}

// Cancel ends a read under way without waiting for the reader, whatever
// it is doing.
TEST(MailReaderTest, CancelEndsAReadUnderWay) {
    mail::MailReaderLimits limits;
    limits.cpuSeconds = 600;
    limits.wallSeconds = 600;
    mail::MailReader reader(limits);
    const std::size_t before = mail::GetMimeParseCount();
    mail::ReaderVerdict verdict = mail::ReaderVerdict::kRead;
    std::thread reading([&] {
        mail::MaildirMessage message;
        std::string why;
        verdict = reader.Read(QuadraticMail(), message, why);
    });
    while (mail::GetMimeParseCount() == before) std::this_thread::yield();
    reader.Cancel();
    reading.join();
    EXPECT_EQ(verdict, mail::ReaderVerdict::kCancelled);
    // Every later read is cancelled too.
    mail::MaildirMessage message;
    std::string why;
    EXPECT_EQ(reader.Read("Subject: s\r\n\r\nbody\r\n", message, why), mail::ReaderVerdict::kCancelled);
}

}  // namespace
