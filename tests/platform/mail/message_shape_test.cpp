#include "platform/mail/message_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/mail/maildir_message.h"

namespace {

std::string Repeat(const std::string& text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

// count message/rfc822 parts, each inside the one before.
std::string NestedMessages(std::size_t count) {
    std::string out = "From: a@b.c\r\nSubject: s\r\n";
    for (std::size_t i = 0; i < count; ++i) out += "Content-Type: message/rfc822\r\n\r\nFrom: a@b.c\r\n";
    return out + "\r\nbody\r\n";
}

// A message with one attached message whose header block holds lines.
std::string Attached(const std::string& lines) {
    return "From: a@b.c\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nsee below\r\n"
           "--b\r\nContent-Type: message/rfc822\r\n\r\n" +
           lines + "\r\ninner body\r\n--b--\r\n";
}

// An attached message whose type comes after padding: blanks, a comment
// or folded blank lines. Its header block holds lines.
std::string PaddedAttached(const std::string& padding, const std::string& lines) {
    return "From: a@b.c\r\nSubject: s\r\nContent-Type:" + padding + "message/rfc822\r\n\r\n" + lines +
           "\r\ninner body\r\n";
}

// Shapes that made GMime recurse past its stack or build a tree of their
// whole size: refused by the scan, so GMime never reads them.
TEST(MessageShapeTest, RefusesWhatWouldMakeTheParserRecurseOrGrow) {
    const struct {
        const char* label;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"50,000 nested groups", "To: " + Repeat("g:", 50000) + "\r\nSubject: s\r\n\r\nbody\r\n", "address groups"},
        {"groups folded over lines", "Cc: a:\r\n" + Repeat(" b:\r\n", 20) + "\r\nbody\r\n", "address groups"},
        {"groups in an attached message", Attached("From: " + Repeat("g:", 100) + "\r\n"), "address groups"},
        {"nested comments", "Received: " + Repeat("(", 5000) + "\r\n\r\nbody\r\n", "comments"},
        // An open quote, angle or comment hid the groups from the scan, not
        // from the parser, which overflowed its stack on these.
        {"an unclosed quote before 350,000 groups", "To: \"x, " + Repeat("g:", 350000) + "\r\n\r\nbody\r\n",
         "colons"},
        {"an unclosed angle before 500,000 groups", "To: <a@b.c, " + Repeat("g:", 500000) + "\r\n\r\nbody\r\n",
         "colons"},
        {"an unclosed comment before groups", "From: (x " + Repeat("g:", 2000) + "\r\n\r\nbody\r\n", "colons"},
        {"an unclosed quote before folded groups", "Cc: \"x,\r\n" + Repeat(" g:\r\n", 20) + "\r\nbody\r\n",
         "address groups"},
        {"an unclosed angle before folded groups", "From: <a@b.c,\r\n" + Repeat(" g:\r\n", 20) + "\r\nbody\r\n",
         "address groups"},
        {"groups after a line without a name", "To: a@b.c\r\nxyz\r\n" + Repeat(" g:\r\n", 20) + "\r\nbody\r\n",
         "address groups"},
        // Padding once pushed the type past what the scan read, so the
        // attached headers went unscanned while the parser read them.
        {"groups after 9,000 blanks", PaddedAttached(std::string(9000, ' '), "To: " + Repeat("g:", 50000) + "\r\n"),
         "address groups"},
        {"groups after a long comment",
         PaddedAttached(" (" + std::string(9000, 'c') + ") ", "To: " + Repeat("g:", 50000) + "\r\n"),
         "address groups"},
        {"groups after folded blank lines", PaddedAttached(Repeat("\r\n ", 4600), "To: " + Repeat("g:", 50000) + "\r\n"),
         "address groups"},
        {"header lines after padding in a part",
         "From: a@b.c\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type:" +
             std::string(9000, ' ') + "message/rfc822\r\n\r\n" + Repeat("X-H: v\r\n", 9000) + "\r\nx\r\n--b--\r\n",
         "header lines"},
        {"a type past its cap", "Content-Type: " + std::string(mail::kMaxTypeText + 1, 'x') + "\r\n\r\nbody\r\n",
         "Content-Type"},
        {"nested messages", NestedMessages(40), "deeper"},
        {"headers of an attached message", Attached(Repeat("X-H: v\r\n", 9000)), "header lines"},
        {"headers after a digest's untyped parts",
         "Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\n" + Repeat("X-H: v\r\n", 9000) +
             "\r\nbody\r\n--d--\r\n",
         "header lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string why;
        EXPECT_FALSE(mail::CheckMessageShape(mail::ScanMessageShape(c.bytes), why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        const std::size_t before = mail::GetMimeParseCount();
        mail::MaildirMessage message;
        why.clear();
        EXPECT_FALSE(mail::ParseMaildirMessage(c.bytes, message, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(mail::GetMimeParseCount(), before);
    }
}

// What real mail holds stays well inside the caps, up to the caps
// themselves, and is read.
TEST(MessageShapeTest, ReadsOrdinaryMailAndShapesAtTheCaps) {
    const std::string ordinary =
        "Received: from a (b [2001:db8::1]) (using TLS (x)) by c; Tue, 05 Mar 2024 10:00:00 +0100\r\n"
        "DKIM-Signature: v=1; h=from:to:cc:subject:date:message-id:mime-version:content-type; b=x\r\n"
        "From: \"Ann: the organiser\" <ann@example.org>\r\n"
        "To: team: bob@example.org, carl@example.org;, <@route:dave@example.org>\r\n"
        "Cc: undisclosed-recipients:;\r\n"
        "Subject: Re: Re: Re: (fwd) plans: today\r\n";
    const struct {
        const char* label;
        std::string bytes;
        std::size_t nesting;
    } cases[] = {
        {"ordinary headers", ordinary + "\r\nbody\r\n", 0},
        {"an attached message", Attached(ordinary), 2},
        {"groups at the cap", "To: " + Repeat("g:", mail::kMaxGroupNesting) + "\r\n\r\nbody\r\n", 0},
        // The deepest the parser may then recurse: as many groups as colons.
        {"groups behind an open quote at the cap",
         "To: \"x, " + Repeat("g:", mail::kMaxFieldColons) + "\r\n\r\nbody\r\n", 0},
        {"quoted colons at the cap", "To: " + Repeat("\"a:\" <x@y.z>, ", mail::kMaxFieldColons) + "\r\n\r\nbody\r\n",
         0},
        {"comments at the cap",
         "Received: " + Repeat("(", mail::kMaxCommentNesting) + Repeat(")", mail::kMaxCommentNesting) +
             "\r\n\r\nbody\r\n",
         0},
        {"messages at the cap", NestedMessages(mail::kMaxNesting), mail::kMaxNesting},
        {"a padded type", PaddedAttached(" (note) \r\n \r\n" + std::string(9000, ' '), ordinary), 1},
        // Closed multiparts no longer count: siblings are no nesting.
        {"sibling multiparts",
         "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\n" +
             Repeat("--o\r\nContent-Type: multipart/alternative;\r\n boundary=i\r\n\r\n--i\r\n\r\nx\r\n--i--\r\n",
                    40) +
             "--o--\r\n",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const mail::MessageShape shape = mail::ScanMessageShape(c.bytes);
        EXPECT_EQ(shape.nesting, c.nesting);
        std::string why;
        EXPECT_TRUE(mail::CheckMessageShape(shape, why)) << why;
        mail::MaildirMessage message;
        EXPECT_TRUE(mail::ParseMaildirMessage(c.bytes, message, why)) << why;
    }
}

}  // namespace
