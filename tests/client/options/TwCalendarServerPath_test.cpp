/*
 * Tests the server path record, the two functions that build and split a server address, and the
 * receive options. The password is followed along both ways out of the record: it must not be
 * readable in the stream yet return whole from it, and the remote property wrapper must not reach
 * it. MakeServerUrl and SplitServerUrl run as a pair first, then the split alone on short or odd
 * input.
 */
#include "client/options/TwCalendarServerPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/options/TwReceiveProtocolOptions.h"
#include "core/remote/TwPropertySet.h"
#include "options_test_support.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/osl/mutex.h"

namespace {

using binding::UString;

// Looks for part as an unbroken run of bytes. Pass a part that is not empty: std::search finds an
// empty one at the start of any non-empty input.
bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

TEST(TwCalendarServerPath, ANewPathSharesNothingOnTheDefaultPort) {
    const TwCalendarServerPath path;
    EXPECT_EQ(path.SharePort, 4243);
    EXPECT_EQ(path.ShareCalendar, 0);
    EXPECT_TRUE(path.ServerURL.IsEmpty());
    EXPECT_TRUE(path.Password.IsEmpty());
    EXPECT_EQ(path.Calendars.Count(), 0);
    EXPECT_FALSE(path.Uid.IsEmpty());
    EXPECT_EQ(GetTwCalendarServerPathClass()->GetVersion(), 3u);
}

TEST(TwCalendarServerPath, ThePasswordIsStoredScrambledAndReadBackClear) {
    TwCalendarServerPath stored;
    stored.Login = UString(u"ann");
    stored.ServerURL = UString(u"rox://calsrv:5100");
    stored.Password = UString(u"Pw-4711-secret");
    TwCalendarOptions* calendar = stored.Calendars.Append();
    ASSERT_NE(calendar, nullptr);
    calendar->CalendarUid = UString(u"cal-1");
    calendar->ShowAlarms = 1;

    const std::vector<uint8_t> bytes = optionstest::WriteRecord(stored);
    // Version 3 with the header mark, format 1, nine stored properties.
    const std::vector<uint8_t> kHeader = {0x03, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00};
    // Stops the test on a shorter stream, since begin() + 10 on the next line would run past its
    // end.
    ASSERT_GE(bytes.size(), kHeader.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), kHeader);
    const std::string clear = "Pw-4711-secret";
    // The same text as two-byte characters, low byte first, so that 'P' becomes 'P', 0. Both forms
    // are searched because UString text is 16 bits wide.
    std::vector<uint8_t> wide;
    for (char c : clear) wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
    EXPECT_FALSE(Contains(bytes, std::vector<uint8_t>(clear.begin(), clear.end())));
    EXPECT_FALSE(Contains(bytes, wide));
    // The login is not protected, so the same check finds it.
    EXPECT_TRUE(Contains(bytes, {'a', 'n', 'n'}) || Contains(bytes, {'a', 0, 'n', 0, 'n', 0}));

    TwCalendarServerPath read;
    optionstest::ReadRecord(read, bytes);
    EXPECT_EQ(read.Password, UString(u"Pw-4711-secret"));
    EXPECT_EQ(read.Uid, stored.Uid);
    ASSERT_EQ(read.Calendars.Count(), 1);
    EXPECT_EQ(read.Calendars.At(0)->CalendarUid, UString(u"cal-1"));
    EXPECT_TRUE(read.Equals(stored));
}

TEST(TwCalendarServerPath, TheRemoteWrapperNeitherGivesNorTakesThePassword) {
    TwCalendarServerPath path;
    path.Login = UString(u"ann");
    path.Password = UString(u"Pw-4711-secret");
    osl::Mutex lock;
    {
        // The wrapper works on path and lock, so the block drops this reference while both still
        // exist.
        binding::Reference<binding::XPropertyAccessor> wrapper;
        TwPropertySet::GetWrapper(wrapper, lock, &path);
        ASSERT_FALSE(wrapper.IsEmpty());
        EXPECT_TRUE(wrapper->GetPropertyValue(u"Password").IsVoid());
        binding::Any login = wrapper->GetPropertyValue(u"Login");
        UString text;
        ASSERT_TRUE(login.GetString(text));
        EXPECT_EQ(text, UString(u"ann"));

        binding::Any other;
        other.SetString(u"changed");
        wrapper->SetPropertyValue(u"Password", other);
        // Checked on the record itself, because reading through the wrapper gives a void value
        // whatever is stored.
        EXPECT_EQ(path.Password, UString(u"Pw-4711-secret"));
    }
}

TEST(ServerUrl, SplitUndoesMake) {
    const struct {
        const char16_t* host;
        const char16_t* port;
        const char16_t* url;
    } kCases[] = {
        {u"calsrv", u"5100", u"rox://calsrv:5100"},
        {u"127.0.0.1", u"", u"rox://127.0.0.1:"},
        {u"", u"4243", u"rox://:4243"},
        {u"h\u00f6st", u"x:y", u"rox://h\u00f6st:x:y"},
        {u"::1", u"7117", u"rox://[::1]:7117"},
        {u"fe80::2:1", u"", u"rox://[fe80::2:1]:"},
    };
    // Each url is both the expected result of Make and the input of Split. A host with colons gets
    // brackets, which Split removes again; an empty port still leaves its colon. In the "x:y" row
    // the split falls at the first colon after the host.
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        UString url;
        MakeServerUrl(url, UString(c.host), UString(c.port));
        EXPECT_EQ(url, UString(c.url));
        UString host(u"stale"), port(u"stale");
        SplitServerUrl(url, host, port);
        EXPECT_EQ(host, UString(c.host));
        EXPECT_EQ(port, UString(c.port));
    }
}

TEST(ServerUrl, SplitDropsSixCharactersWhateverTheyAre) {
    const struct {
        const char16_t* url;
        const char16_t* host;
        const char16_t* port;
    } kCases[] = {
        {u"rox://host", u"host", u""},
        {u"abcdefhost:77", u"host", u"77"},
        {u"rox://", u"", u""},
        {u"rox:/", u"", u""},
        {u"", u"", u""},
        {u"rox://:", u"", u""},
        {u"rox://[::1]", u"::1", u""},
        {u"rox://[::1]:7117", u"::1", u"7117"},
        {u"rox://[::ffff:127.0.0.1]:80", u"::ffff:127.0.0.1", u"80"},
    };
    // The scheme is cut by length, not compared: "abcdefhost:77" loses "abcdef" and gives "host"
    // and "77". "rox:/" has only five characters and gives two empty strings. The "stale" values
    // prove that both outputs are overwritten even then.
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        UString host(u"stale"), port(u"stale");
        SplitServerUrl(UString(c.url), host, port);
        EXPECT_EQ(host, UString(c.host));
        EXPECT_EQ(port, UString(c.port));
    }
}

TEST(TwReceiveProtocolOptions, InTraysRoundTrip) {
    TwReceiveProtocolOptions stored;
    EXPECT_EQ(stored.Enable, 0);
    EXPECT_EQ(stored.Intrays.Count(), 0);
    const UString box(u"inbox/calendar");
    ASSERT_NE(stored.Intrays.Insert(0, &box), nullptr);
    stored.Enable = 1;
    TwReceiveProtocolOptions read;
    optionstest::ReadRecord(read, optionstest::WriteRecord(stored));
    ASSERT_EQ(read.Intrays.Count(), 1);
    // The list hands out items without a type, so the cast must name the type that was inserted,
    // UString.
    EXPECT_EQ(*static_cast<const UString*>(read.Intrays.GetObject(0)), box);
    EXPECT_EQ(read.Enable, 1);
}

}  // namespace
