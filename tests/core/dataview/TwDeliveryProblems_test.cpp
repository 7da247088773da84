// The failed deliveries kept for their senders: one record per item and
// recipient, the latest report winning; a delivery clears only its own;
// each sender lists only his; the count stays bounded, the oldest going.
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

TEST(TwDeliveryProblemsTest, TheOldestGoesPastTheCapAndLongTextsAreCut) {
    TwDeliveryProblems problems;
    for (size_t i = 0; i <= TwDeliveryProblems::kMaxRecords; ++i) {
        problems.Report(Problem(u"ann", u"e" + std::u16string(binding::Wide(std::to_string(i)).View()), u"bob"));
    }
    EXPECT_EQ(problems.Count(), TwDeliveryProblems::kMaxRecords);
    const std::vector<std::string> listed = Listed(problems, u"ann");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), "e1 bob the server could not be reached");

    const std::u16string longReason(TwDeliveryProblems::kMaxTextChars * 4, u'x');
    problems.Report(Problem(u"cy", u"e", u"bob", longReason.c_str()));
    const std::vector<std::string> cut = Listed(problems, u"cy");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].size(), std::string("e bob ").size() + TwDeliveryProblems::kMaxTextChars);
}

}  // namespace
