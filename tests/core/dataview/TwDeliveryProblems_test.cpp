// The failed deliveries kept for their senders: one record per item and
// recipient, the latest report winning; a delivery clears only its own;
// each sender lists only his; each sender's count stays bounded, his oldest
// going and counted as left out.
#include "core/dataview/TwDeliveryProblems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"

namespace {

using binding::UString;

TwDeliveryProblem Problem(const char16_t* sender, const std::u16string& item, const char16_t* recipient,
                          const char16_t* reason = u"the server could not be reached") {
    TwDeliveryProblem p;
    p.SenderUrl = UString(sender);
    p.ItemUid = UString(item);
    p.Recipient = UString(recipient);
    p.Reason = UString(reason);
    return p;
}

// The records sender lists: item, recipient, reason.
std::vector<std::string> Listed(const TwDeliveryProblems& problems, const char16_t* sender) {
    TwPropertySetUpdateList out;
    problems.List(out, [&](const UString& url) { return url == UString(sender); });
    std::vector<std::string> lines;
    for (uint16_t i = 0; i < out.Count(); ++i) {
        std::string line = binding::Narrow(out.At(i)->Uid);
        for (const char16_t* name : {TwDeliveryProblems::kRecipient, TwDeliveryProblems::kReason}) {
            UString text;
            const TwValueHolder* held = FindPropertyValueByName(out.At(i)->Values, UString(name));
            line += " " + (held != nullptr && ExtractUString(*held, text) ? binding::Narrow(text) : "-");
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(TwDeliveryProblemsTest, OneRecordPerDeliveryForItsSenderAlone) {
    TwDeliveryProblems problems;
    problems.Report(Problem(u"ann", u"e1", u"bob"));
    problems.Report(Problem(u"ann", u"e1", u"cy"));
    problems.Report(Problem(u"ann", u"e1", u"bob", u"access denied"));
    problems.Report(Problem(u"bob", u"e2", u"ann"));
    EXPECT_EQ(Listed(problems, u"ann"),
              (std::vector<std::string>{"e1 cy the server could not be reached", "e1 bob access denied"}));
    EXPECT_EQ(Listed(problems, u"bob"), (std::vector<std::string>{"e2 ann the server could not be reached"}));

    problems.Clear(UString(u"ann"), UString(u"e1"), UString(u"bob"));
    EXPECT_EQ(Listed(problems, u"ann"), (std::vector<std::string>{"e1 cy the server could not be reached"}));
    EXPECT_EQ(Listed(problems, u"dee"), (std::vector<std::string>{}));
}

// The left-out count of a sender's list (on its first record), 0 without one.
uint32_t LeftOut(const TwDeliveryProblems& problems, const char16_t* sender) {
    TwPropertySetUpdateList out;
    problems.List(out, [&](const UString& url) { return url == UString(sender); });
    uint32_t count = 0;
    const TwValueHolder* held =
        out.Count() > 0 ? FindPropertyValueByName(out.At(0)->Values, UString(TwDeliveryProblems::kLeftOut)) : nullptr;
    if (held != nullptr) EXPECT_TRUE(ExtractUInt32(*held, count));
    return count;
}

std::u16string Item(size_t i) { return u"e" + std::u16string(binding::Wide(std::to_string(i)).View()); }

// One sender past the cap loses only his own oldest records, counted; what
// goes through or is told again leaves the count.
TEST(TwDeliveryProblemsTest, EachSenderHasACapAndWhatItLeavesOutIsCounted) {
    constexpr size_t kCap = TwDeliveryProblems::kMaxRecordsPerSender;
    TwDeliveryProblems problems;
    problems.Report(Problem(u"cy", u"c1", u"bob", u"given up"));
    for (size_t i = 0; i < kCap + 8; ++i) problems.Report(Problem(u"ann", Item(i), u"bob"));
    EXPECT_EQ(problems.Count(), kCap + 1);
    EXPECT_EQ(Listed(problems, u"cy"), (std::vector<std::string>{"c1 bob given up"}));
    EXPECT_EQ(LeftOut(problems, u"cy"), 0u);
    std::vector<std::string> listed = Listed(problems, u"ann");
    ASSERT_EQ(listed.size(), kCap);
    EXPECT_EQ(listed.front(), "e8 bob the server could not be reached");
    EXPECT_EQ(LeftOut(problems, u"ann"), 8u);

    // e0 told again comes back and pushes e8 out: still 8 left out.
    problems.Report(Problem(u"ann", Item(0), u"bob", u"access denied"));
    listed = Listed(problems, u"ann");
    EXPECT_EQ(listed.front(), "e9 bob the server could not be reached");
    EXPECT_EQ(listed.back(), "e0 bob access denied");
    EXPECT_EQ(LeftOut(problems, u"ann"), 8u);
    // e1, left out, went through; a delivery to another recipient is none of them.
    problems.Clear(UString(u"ann"), UString(Item(1)), UString(u"bob"));
    problems.Clear(UString(u"ann"), UString(Item(2)), UString(u"dee"));
    EXPECT_EQ(LeftOut(problems, u"ann"), 7u);
    // Every record listed went through: the count alone is left, on a record without a uid.
    for (size_t i = 9; i < kCap + 8; ++i) problems.Clear(UString(u"ann"), UString(Item(i)), UString(u"bob"));
    problems.Clear(UString(u"ann"), UString(Item(0)), UString(u"bob"));
    EXPECT_EQ(Listed(problems, u"ann"), (std::vector<std::string>{" - -"}));
    EXPECT_EQ(LeftOut(problems, u"ann"), 7u);
}

TEST(TwDeliveryProblemsTest, LongTextsAreCut) {
    TwDeliveryProblems problems;
    const std::u16string longReason(TwDeliveryProblems::kMaxTextChars * 4, u'x');
    problems.Report(Problem(u"cy", u"e", u"bob", longReason.c_str()));
    const std::vector<std::string> cut = Listed(problems, u"cy");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].size(), std::string("e bob ").size() + TwDeliveryProblems::kMaxTextChars);
}

}  // namespace
