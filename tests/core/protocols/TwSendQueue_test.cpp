// The send queue on disk: a message reads back as it was posted (values,
// attempts, last failure), malformed files are refused with a reason (what
// a damaged one still gives is read for its sender), the folder keeps its
// files private, replaces them whole and sets given-up ones aside with their
// reason, and a held file is confirmed in its place or discarded.
#include "core/protocols/TwSendQueue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/protocols/MapValuesToItemClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::UString;

// An invitation as the distribution posts it: a title, times and the owner.
TwCoreSendMessage Invitation() {
    TwPropertyValueList values;
    TwValueHolder title, start;
    InsertUString(title, UString(u"Review \u00e9t\u00e9"));
    AppendPropertyValue(values, UString(u"Title"), title);
    InsertDateTime(start, tools::DateTime(tools::Date(20260312), tools::Time(9000000)));
    AppendPropertyValue(values, UString(u"StartDate"), start);
    TwParticipant owner;
    owner.ResourceUid.Set(UString(u".schedule://ann@127.0.0.1/"));
    TwValueHolder held;
    InsertParticipant(held, owner);
    AppendPropertyValue(values, UString(u"Owner"), held);
    TwCoreSendMessage message;
    message.Method = 1;
    message.Url = UString(u".schedule://jdoe@127.0.0.1:7118/");
    message.Container = UString(u"Events");
    message.Uid = UString(u"E1");
    message.Attempts = 2;
    message.Reason = UString(u"the server could not be reached");
    binding::Sequence sequence;
    PropertyValuesToRox(values, sequence, GetTwEventClass());
    message.Values = std::make_shared<const binding::Sequence>(std::move(sequence));
    return message;
}

// "name=value" per value, as the item's class reads them.
std::vector<std::string> Shown(const TwCoreSendMessage& message) {
    TwPropertyValueList typed;
    MapValuesToItemClass(*message.Values, message.Container, typed);
    std::vector<std::string> out;
    for (uint16_t i = 0; i < typed.Count(); ++i) {
        const TwPropertyValue* entry = TwStructAt<TwPropertyValue>(typed, i);
        UString text;
        tools::DateTime when;
        std::string shown = Narrow(entry->PropertyName) + "=";
        if (ExtractUString(entry->Value, text)) shown += Narrow(text);
        if (ExtractDateTime(entry->Value, when)) shown += std::to_string(when.GetDate().GetDate());
        if (const auto* p = static_cast<const TwParticipant*>(entry->Value.GetValue());
            entry->Value.GetType() == GetTwParticipantClass() && p->ResourceUid.IsSet()) {
            shown += Narrow(*p->ResourceUid.Get());
        }
        out.push_back(shown);
    }
    return out;
}

TEST(TwSendQueueTest, AMessageReadsBackAsItWasPosted) {
    const TwCoreSendMessage sent = Invitation();
    const std::string bytes = TwSendQueue::Format(sent);
    ASSERT_FALSE(bytes.empty());
    TwCoreSendMessage read;
    std::string why;
    ASSERT_TRUE(TwSendQueue::Parse(bytes, read, why)) << why;
    EXPECT_EQ(read.Method, 1u);
    EXPECT_EQ(Narrow(read.Url), ".schedule://jdoe@127.0.0.1:7118/");
    EXPECT_EQ(Narrow(read.Container), "Events");
    EXPECT_EQ(Narrow(read.Uid), "E1");
    EXPECT_EQ(read.Attempts, 2u);
    EXPECT_EQ(Narrow(read.Reason), "the server could not be reached");
    EXPECT_EQ(Shown(read), Shown(sent));
    EXPECT_EQ(Shown(read).size(), 3u);
    EXPECT_EQ(TwSendQueue::Format(read), bytes);
}

TEST(TwSendQueueTest, MalformedFilesAreRefusedWithAReason) {
    const std::string good = TwSendQueue::Format(Invitation());
    ASSERT_GT(good.size(), 40u);
    struct Case {
        const char* label;
        std::string bytes;
        const char* why;
    };
    std::vector<Case> cases = {
        {"empty", "", "not a send queue file"},
        {"another magic", "TWSENDQ2" + good.substr(8), "not a send queue file"},
        {"header cut", good.substr(0, 12), "the queue file's header is cut"},
        {"values cut", good.substr(0, good.size() - 3), "cannot be read"},
        {"a byte after the values", good + "x", "the queue file has bytes after its values"},
        {"too large", std::string(TwSendQueue::kMaxFileSize + 1, 'x'), "the queue file is too large"},
    };
    // Every cut of the whole is refused, never read as a shorter message.
    for (size_t n = 8; n < good.size(); n += 7) cases.push_back({"cut", good.substr(0, n), ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " (" + std::to_string(c.bytes.size()) + " bytes)");
        TwCoreSendMessage out;
        out.Uid = UString(u"kept");
        std::string why;
        EXPECT_FALSE(TwSendQueue::Parse(c.bytes, out, why));
        EXPECT_FALSE(why.empty());
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(Narrow(out.Uid), "kept");
    }
}

// What a damaged file still gives, so its sender can be told: its head
// once the item's uid reads, and the values that read whole before the
// damage; nothing for a file whose head is gone.
TEST(TwSendQueueTest, ADamagedFileGivesItsHeadAndTheValuesBeforeTheDamage) {
    const std::string good = TwSendQueue::Format(Invitation());
    const size_t owner = good.rfind(std::string("\x05\0Owner", 7));
    ASSERT_NE(owner, std::string::npos);
    const size_t uidEnd = good.find("E1") + 2;
    std::string flipped = good;
    flipped[owner + 1] = static_cast<char>(flipped[owner + 1] ^ 0x80);
    struct Case {
        const char* label;
        std::string bytes;
        bool head;
        std::vector<std::string> values;
    };
    // The values before the owner's, as the item's class lists them.
    const std::vector<std::string> before = {"StartDate=20260312", "Title=Review \u00e9t\u00e9"};
    const std::vector<Case> cases = {
        {"emptied", "", false, {}},
        {"random", std::string(40, '\x5a'), false, {}},
        {"cut in the uid", good.substr(0, uidEnd - 1), false, {}},
        {"cut after the uid", good.substr(0, uidEnd), true, {}},
        {"cut in the last value", good.substr(0, good.size() - 3), true, before},
        {"its name's length flipped", flipped, true, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwCoreSendMessage out;
        std::string why;
        EXPECT_FALSE(TwSendQueue::Parse(c.bytes, out, why));
        ASSERT_EQ(TwSendQueue::ParseDamaged(c.bytes, out), c.head);
        if (!c.head) continue;
        EXPECT_EQ(Narrow(out.Url), ".schedule://jdoe@127.0.0.1:7118/");
        EXPECT_EQ(Narrow(out.Uid), "E1");
        EXPECT_EQ(Shown(out), c.values);
    }
}

// A queue in a scratch folder, prepared.
class TwSendQueueFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        std::string why;
        ASSERT_TRUE(queue.Prepare(why)) << why;
    }
    test_support::TempFolder scratch_{"tw_send_queue"};
    const fs::path folder = scratch_.Path() / "send-queue";
    const TwSendQueue queue{folder.string()};
};

TEST_F(TwSendQueueFolderTest, TheFolderKeepsPrivateWholeFilesAndSetsGivenUpOnesAside) {
    std::string why;
    // A temporary file a crash left behind goes at the next start.
    std::ofstream(folder / ".tmp-left.msg") << "half";
    ASSERT_TRUE(queue.Prepare(why)) << why;
    EXPECT_FALSE(fs::exists(folder / ".tmp-left.msg"));

    TwCoreSendMessage message = Invitation();
    message.Attempts = 0;
    std::string first, second;
    ASSERT_TRUE(queue.Write(message, first, why)) << why;
    ASSERT_TRUE(queue.Write(message, second, why)) << why;
    EXPECT_EQ(queue.List(), (std::vector<std::string>{first, second}));
    for (const fs::path& path : {folder, folder / "failed", folder / first}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, fs::is_directory(path) ? 0700u : 0600u) << path;
    }

    // A failure written back replaces the file whole.
    message.Attempts = 3;
    message.Reason = UString(u"access denied");
    ASSERT_TRUE(queue.Rewrite(first, message, why)) << why;
    TwCoreSendMessage read;
    ASSERT_TRUE(queue.Read(first, read, why)) << why;
    EXPECT_EQ(read.Attempts, 3u);
    EXPECT_EQ(Narrow(read.Reason), "access denied");
    EXPECT_EQ(read.File, first);

    ASSERT_TRUE(queue.MoveToFailed(first, "given up: access denied", why)) << why;
    ASSERT_TRUE(queue.Remove(second, why)) << why;
    EXPECT_TRUE(queue.List().empty());
    std::ifstream reason(folder / "failed" / (first + ".reason"));
    std::stringstream text;
    text << reason.rdbuf();
    EXPECT_EQ(text.str(), "given up: access denied\n");
    EXPECT_TRUE(fs::exists(folder / "failed" / first));
    // Names from outside the folder are refused.
    EXPECT_FALSE(queue.Read("../" + first, read, why));
    EXPECT_FALSE(queue.Remove("../x.msg", why));
}

// A message whose change is not yet stored waits as a held file, read as
// any other but listed apart; confirmed, it takes its place among the
// queued ones (before those posted after it), and discarded it is gone.
TEST_F(TwSendQueueFolderTest, AHeldFileIsConfirmedInItsPlaceOrDiscarded) {
    std::string why;
    const TwCoreSendMessage message = Invitation();
    std::string held, refused, later;
    ASSERT_TRUE(queue.WriteHeld(message, held, why)) << why;
    ASSERT_TRUE(queue.WriteHeld(message, refused, why)) << why;
    ASSERT_TRUE(queue.Write(message, later, why)) << why;
    EXPECT_TRUE(TwSendQueue::IsHeldName(held));
    EXPECT_EQ(queue.ListHeld(), (std::vector<std::string>{held, refused}));
    EXPECT_EQ(queue.List(), (std::vector<std::string>{later}));
    TwCoreSendMessage read;
    ASSERT_TRUE(queue.Read(held, read, why)) << why;
    EXPECT_EQ(Shown(read), Shown(message));

    std::string confirmed;
    ASSERT_TRUE(queue.Confirm(held, confirmed, why)) << why;
    ASSERT_TRUE(queue.Discard(refused, why)) << why;
    EXPECT_EQ(queue.List(), (std::vector<std::string>{confirmed, later}));
    EXPECT_TRUE(queue.ListHeld().empty());
    ASSERT_TRUE(queue.Read(confirmed, read, why)) << why;
    EXPECT_EQ(read.File, confirmed);
    // Only held names are confirmed.
    EXPECT_FALSE(queue.Confirm(later, confirmed, why));
}

}  // namespace
