/*
 * Checks the tree that cards and calendars are held in: a node has an interned name, at most one
 * value of one kind, and an ordered list of properties that are nodes themselves. Setters replace
 * the value, getters answer only for the kind that is set, and the printer turns the whole tree
 * into text that the tests compare. Names are counted in the shared name table, so destroying a
 * node must give its name back.
 */
#include "core/vcal/TwVNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/vcal/TwVNameTable.h"
#include "core/vcal/TwVNodeIterator.h"
#include "core/vcal/TwVPrinter.h"
#include "core/vcal/TwVText.h"

namespace {

TEST(TwVNode, PropertiesComeBackInInsertionOrder) {
    auto card = TwVNode::Create("VCARD");
    card->AddProperty("TEL").SetText("1");
    card->AddProperty("FN");
    card->AddProperty("TEL").SetText("2");
    EXPECT_EQ(card->CountProperties(), 3u);

    std::vector<std::string> names;
    // The loop header has no step because Next both returns the property and moves on.
    for (TwVNodeIterator it(*card); it.HasMore();) names.emplace_back(it.Next()->GetNameView());
    EXPECT_EQ(names, (std::vector<std::string>{"TEL", "FN", "TEL"}));

    // The search ignores case and gives the first of the two TEL properties, the one with text
    // "1".
    const TwVNode* tel = card->FindProperty("tel");
    ASSERT_NE(tel, nullptr);
    EXPECT_STREQ(tel->GetText(), "1");
    EXPECT_EQ(card->FindProperty("EMAIL"), nullptr);
}

// The iterator fixes its end when it is made. Starting from FN and TEL, each of the two steps
// appends a NOTE, so the walk still yields two names while the card ends with four properties.
TEST(TwVNode, WalkEndsAtThePropertyThatWasLastWhenItStarted) {
    auto card = TwVNode::Create("VCARD");
    card->AddProperty("FN");
    card->AddProperty("TEL");
    std::vector<std::string> names;
    // Bounded, so a walk that ran on fails instead of hanging.
    for (TwVNodeIterator it(*card); it.HasMore() && names.size() < 10;) {
        names.emplace_back(it.Next()->GetNameView());
        card->AddProperty("NOTE");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"FN", "TEL"}));
    EXPECT_EQ(card->CountProperties(), 4u);
}

TEST(TwVNode, NodesHoldOneReferenceOfTheirName) {
    {
        auto a = TwVNode::Create("X-HELD");
        auto b = TwVNode::Create("X-HELD");
        // Equal pointers show that both nodes share one stored name, and the count of 2 that each
        // holds its own reference to it.
        EXPECT_EQ(a->GetName(), b->GetName());
        EXPECT_EQ(TwVNameTable::GetCount("X-HELD"), 2u);
    }
    // Leaving the block destroyed both nodes, and each must have released its reference once.
    EXPECT_EQ(TwVNameTable::GetCount("X-HELD"), 0u);
}

TEST(TwVNode, GroupedNameHangsItsGroupsBelowTheProperty) {
    auto card = TwVNode::Create("VCARD");
    const char* const* fields = nullptr;
    // The last part becomes the property, in upper case. The groups then hang inside out: HOME,
    // the nearest to the name, directly below TEL, and A below HOME.
    TwVNode& tel = card->AddGroupedProperty("A.home.tel", &fields);
    EXPECT_STREQ(tel.GetName(), "TEL");
    EXPECT_EQ(fields, nullptr);
    EXPECT_EQ(TwVPrinter::ToText(card.get()),
              "VCARD\n"
              "    TEL\n"
              "        Grouping=\"HOME\"\n"
              "            Grouping=\"A\"\n");

    card->AddGroupedProperty("n", &fields);
    ASSERT_NE(fields, nullptr);
    // N is a structured name, so the call also hands out the names of its components, starting
    // with F for the first one.
    EXPECT_STREQ(fields[0], "F");
}

TEST(TwVNode, WideTextMapsLineEndsAndNarrowsBack) {
    const std::u16string wide = TwVText::ToWide("a\r\nb");
    // The carriage return becomes U+2029 and the line feed U+2028, one unit for each byte, so the
    // pair keeps its length and can be turned back.
    EXPECT_EQ(wide, (std::u16string{u'a', u'\u2029', u'\u2028', u'b'}));
    EXPECT_EQ(TwVText::ToNarrow(wide), "a\r\nb");
    EXPECT_EQ(TwVText::ToNarrow(u"\u0141x"), "\x41x");  // the low byte of U+0141
    // The byte is widened as unsigned; with sign extension E9 would become U+FFE9.
    EXPECT_EQ(TwVText::ToWide("\xE9"), u"\u00E9");
}

TEST(TwVNode, BytesRecordTheirSizeInDataSize) {
    auto photo = TwVNode::Create("PHOTO");
    const uint8_t bytes[] = {1, 2, 3};
    photo->SetBytesWithSize(bytes);
    ASSERT_EQ(photo->GetValueKind(), TwVValueKind::Bytes);
    EXPECT_EQ(photo->GetBytesSize(), 3u);
    EXPECT_EQ(photo->GetBytes()[2], 3);
    // One zero byte follows the data and is not counted in the size.
    EXPECT_EQ(photo->GetBytes()[3], 0);
    const TwVNode* size = photo->FindProperty("DATASIZE");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->GetValueKind(), TwVValueKind::ULong);
    EXPECT_EQ(size->GetULong(), 3u);

    // A second block adds a second DATASIZE; the first is the one found.
    const uint8_t more[] = {9, 9, 9, 9, 9};
    photo->SetBytesWithSize(more);
    EXPECT_EQ(photo->CountProperties(), 2u);
    EXPECT_EQ(photo->FindProperty("DATASIZE")->GetULong(), 3u);
    EXPECT_EQ(photo->GetBytesSize(), 3u);
}

TEST(TwVNode, GettersOfAnotherKindGiveNothing) {
    auto node = TwVNode::Create("X");
    node->SetUInt(7);
    EXPECT_EQ(node->GetText(), nullptr);
    EXPECT_TRUE(node->GetWideTextNarrowed().empty());
    // Asking for the wrong kind is allowed and gives null, an empty text or 0, so a caller can
    // test the result without asking for the kind first.
    EXPECT_EQ(node->GetBytes(), nullptr);
    EXPECT_EQ(node->GetBytesSize(), 0u);
    EXPECT_EQ(node->GetUInt(), 7u);
    node->SetText(std::string_view("ab\0cd", 5));  // a text ends at its first 0
    EXPECT_STREQ(node->GetText(), "ab");
}

// Each setter frees the value it replaces (the sanitizer run sees a leak or
// a double free) and leaves only its own kind readable.
TEST(TwVNode, EachValueReplacesTheOneBefore) {
    auto node = TwVNode::Create("X");
    node->SetText("first");
    // A zero at the front and the highest byte value: bytes go by their size and do not end at a
    // zero as texts do.
    const uint8_t bytes[] = {0, 255};
    node->SetBytesWithSize(bytes);
    EXPECT_EQ(node->GetText(), nullptr);
    ASSERT_EQ(node->GetBytesSize(), 2u);
    EXPECT_EQ(node->GetBytes()[1], 255);
    auto inner = TwVNode::Create("VEVENT");
    inner->AddProperty("SUMMARY").SetText("s");
    // The move hands the inner node over, and from here on the outer node frees it.
    node->SetNode(std::move(inner));
    EXPECT_EQ(node->GetBytes(), nullptr);
    ASSERT_NE(node->GetNode(), nullptr);
    EXPECT_STREQ(node->GetNode()->FindProperty("SUMMARY")->GetText(), "s");
    node->SetUInt(UINT32_MAX);
    EXPECT_EQ(node->GetNode(), nullptr);
    EXPECT_EQ(node->GetUInt(), UINT32_MAX);
    // UInt and ULong are separate kinds although both hold a number, so each getter gives 0 for
    // the other's value.
    EXPECT_EQ(node->GetULong(), 0u);
    node->SetULong(UINT32_MAX - 1);
    EXPECT_EQ(node->GetULong(), UINT32_MAX - 1);
    EXPECT_EQ(node->GetUInt(), 0u);
    // 16-bit text is kept as its 8-bit form.
    node->SetWideText(u"a\u2029\u2028\u0141");
    EXPECT_EQ(node->GetValueKind(), TwVValueKind::WideText);
    EXPECT_EQ(node->GetWideTextNarrowed(), "a\r\nA");
    EXPECT_EQ(node->GetText(), nullptr);
    node->SetWideTextFromNarrow(std::string_view("\xE9;\0x", 4));
    // The view has four bytes, E9, the semicolon, a zero and x; the text is cut at the zero.
    EXPECT_EQ(node->GetWideTextNarrowed(), "\xE9;");
    node->SetText("last");
    EXPECT_TRUE(node->GetWideTextNarrowed().empty());
    node->ClearValue();
    EXPECT_EQ(node->GetValueKind(), TwVValueKind::NoValue);
    EXPECT_EQ(node->GetText(), nullptr);
    node->SetNode(TwVNode::Create("VTODO"));  // freed with the node
}

TEST(TwVNode, PrinterShowsEveryKind) {
    auto card = TwVNode::Create("VCARD");
    card->AddProperty("NOTE").SetText("a\nb");
    card->AddTextProperty("FN", "Ann");
    card->AddProperty("X-U").SetUInt(4);
    const uint8_t bytes[] = {1};
    card->AddBytesProperty("PHOTO", bytes);
    auto inner = TwVNode::Create("VEVENT");
    inner->AddProperty("SUMMARY").SetText("s");
    card->AddProperty("X-NODE").SetNode(std::move(inner));
    // Each level indents by four blanks. A line break inside a text is followed by eight more than
    // the property has, twelve below NOTE, and a nested object is followed by an empty line.
    EXPECT_EQ(TwVPrinter::ToText(card.get()),
              "VCARD\n"
              "    NOTE=\"a\n"
              "            b\"\n"
              "    FN=\"Ann\"\n"
              "    X-U=4\n"
              "    PHOTO=[raw data]\n"
              "        DATASIZE=1\n"
              "    X-NODE=[vobject]\n"
              "        VEVENT\n"
              "            SUMMARY=\"s\"\n"
              "\n");
    // A null node is a valid argument and prints as a marker.
    EXPECT_EQ(TwVPrinter::ToText(nullptr), "[NULL]\n");
}

}  // namespace
