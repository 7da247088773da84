/*
 * Checks the column layouts of the event, task, participant and users lists: their defaults, the
 * titles found for their columns, and how a stored or copied layout is completed or trimmed.
 * Titles come from a built resource file, opened once by a fixture, or from a small name table
 * made in the test. The completion tests build a record with a class of another version, stream it
 * to bytes and read those into a current object, so the version in the stream decides what is
 * added. Copying by name is tested beside it, since it must reach the same result without a
 * stream.
 */
#include "client/options/TwBrowserConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/options/TwEventBrowserConfig.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/options/TwTaskBrowserConfig.h"
#include "client/options/TwTaskStyleOptions.h"
#include "client/options/TwUsersBrowserConfig.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "options_test_support.h"

namespace {

using binding::UString;

// Collects the positions of the columns that are not hidden, in list order, and on the way expects
// each column, hidden or not, to have Alignment 1 and a Position equal to its index. A gap among
// the hidden columns therefore fails here although the returned list would not show it.
std::vector<uint16_t> ShownPositions(const TwBrowserConfig& config) {
    std::vector<uint16_t> shown;
    for (uint16_t i = 0; i < config.Columns.Count(); ++i) {
        const TwBrowserColumnConfig* column = config.Columns.At(i);
        EXPECT_EQ(column->Position, i);
        EXPECT_EQ(column->Alignment, 1);
        if (!column->Hidden) shown.push_back(column->Position);
    }
    return shown;
}

TEST(TwBrowserConfig, EachKindHasItsDefaultColumns) {
    // The base class brings no columns, sort key or create field, so what the cases below find
    // comes from the derived classes. Without a create field the header is empty, whereas a task
    // layout asked with no table gives the not-found text.
    const TwBrowserConfig bare;
    EXPECT_EQ(bare.Columns.Count(), 0);
    EXPECT_EQ(bare.SortInfos.Count(), 0);
    EXPECT_TRUE(bare.CreateField.IsEmpty());
    EXPECT_EQ(bare.AutoSize, 1);
    EXPECT_TRUE(bare.GetCreateFieldHeader(nullptr).IsEmpty());

    const TwEventBrowserConfig event;
    const TwTaskBrowserConfig task;
    const TwParticipantBrowserConfig participant;
    const TwUsersBrowserConfig users;
    const struct {
        const TwBrowserConfig* config;
        uint16_t columns;
        std::vector<uint16_t> shown;
        const char16_t* sortKey;
        const char16_t* createField;
    } kCases[] = {
        {&event, 11, {0, 1, 2, 3, 7}, u"StartDate", u"Title"},
        {&task, 14, {0, 1, 2}, u"Title", u"Title"},
        {&participant, 6, {0, 1, 2, 3}, u"Name", u"Name"},
        {&users, 3, {0, 1, 2}, u"Name", u"Name"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(c.config->GetClass()->GetName()));
        EXPECT_EQ(c.config->Columns.Count(), c.columns);
        EXPECT_EQ(ShownPositions(*c.config), c.shown);
        ASSERT_EQ(c.config->SortInfos.Count(), 1);
        EXPECT_EQ(c.config->SortInfos.At(0)->PropertyName, UString(c.sortKey));
        EXPECT_EQ(c.config->SortInfos.At(0)->Ascending, 1);
        EXPECT_EQ(c.config->CreateField, UString(c.createField));
        EXPECT_EQ(c.config->ThreadInfos.Count(), 0);
    }
    // The task list's two mark columns keep their width; no password column.
    EXPECT_EQ(task.Columns.At(1)->Header, 315);
    EXPECT_EQ(task.Columns.At(7)->Field, UString(u"CloseDate"));
    EXPECT_EQ(task.Columns.At(7)->Sortable, 0);
    EXPECT_EQ(task.Columns.At(7)->Fixed, 1);
    EXPECT_EQ(users.FindColumn(UString(u"Password")), nullptr);
    EXPECT_EQ(users.Columns.At(0)->Header, 625);
}

class TwBrowserConfigTitles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateResourceManager(); }
};

TEST_F(TwBrowserConfigTitles, ResourceTitlesWinAndNameTableTitlesFallBackToNotFound) {
    ASSERT_NE(GetResourceManager(), nullptr) << "no built resource file";
    const UString administrator = TwResId(625).LoadUString();
    ASSERT_FALSE(administrator.IsEmpty());
    // Each pair holds the title first and the property name second, and the lookup goes from name
    // to title: asking for "Title" gives "Subject".
    const auto names =
        optionstest::MakeNameTable({{"Subject", "Title"}, {"Who", "Name"}, {"Admin?", "IsAdministrator"}});
    const UString notFound(TwResourcePairTable::kNotFound);

    const TwUsersBrowserConfig users;
    EXPECT_EQ(users.GetColumnHeaderText(*users.Columns.At(0), names.get()), administrator);
    EXPECT_EQ(users.GetColumnHeaderText(*users.Columns.At(0), nullptr), administrator);

    const TwTaskBrowserConfig task;
    EXPECT_EQ(task.GetCreateFieldHeader(names.get()), UString(u"Subject"));
    EXPECT_EQ(task.GetCreateFieldHeader(nullptr), notFound);
    // "StartDate" has no pair.
    EXPECT_EQ(task.GetColumnHeaderText(*task.Columns.At(3), names.get()), notFound);
    EXPECT_FALSE(task.GetColumnHeaderText(*task.Columns.At(0), nullptr).IsEmpty());

    // A participant "Name" column asks the table whatever its Header holds.
    TwParticipantBrowserConfig participant;
    participant.Columns.At(0)->Header = 625;
    EXPECT_EQ(participant.GetColumnHeaderText(*participant.Columns.At(0), names.get()), UString(u"Who"));
    EXPECT_EQ(participant.GetColumnHeaderText(*participant.Columns.At(0), nullptr), notFound);
    EXPECT_EQ(participant.GetCreateFieldHeader(names.get()), UString(u"Who"));
    // Other participant columns follow the plain rule.
    participant.Columns.At(1)->Header = 625;
    // The number is the same 625 that column 0 ignored above, so the different result comes from
    // the column and not from the Header value.
    EXPECT_EQ(participant.GetColumnHeaderText(*participant.Columns.At(1), names.get()), administrator);

    // Every column title the client authors is in the resource file.
    for (uint16_t id : {315, 320, 617, 618, 625, 626}) EXPECT_FALSE(TwResId(id).LoadUString().IsEmpty()) << id;
}

class TwBrowserConfigCompletion : public optionstest::FormatManagerTest {
protected:
    // A layout of the class as stored under version: the current columns
    // without "Participants", streamed with that version's header.
    std::vector<uint8_t> StoredLayout(TwObjectClass* current, uint32_t version, const TwBrowserConfig& from,
                                      bool keepParticipants = false) {
        // The value has to be made by the class with the other version, because WriteRecord then
        // stamps the stream with that version; a current object would be read as it stands.
        TwGenericObjectClass& older = OlderClass(current, version);
        void* value = nullptr;
        CreateValue(&older, nullptr, &value);
        TwObject::Ptr record(older.ObjectFromValue(value));
        auto* columns = static_cast<TwValueList*>(record->GetMemberPointer(UString(u"Columns")));
        EXPECT_NE(columns, nullptr);
        for (uint16_t i = 0; i < from.Columns.Count(); ++i) {
            const TwBrowserColumnConfig* column = from.Columns.At(i);
            // Order and Position come over unchanged. In the task layout the column left out is
            // the last, index 13, so the thirteen that remain still run from 0 to 12.
            if (!keepParticipants && column->Field == UString(u"Participants")) continue;
            columns->Insert(columns->Count(), column);
        }
        return optionstest::WriteRecord(*record);
    }
};

TEST_F(TwBrowserConfigCompletion, AnOlderTaskLayoutGainsTheParticipantsColumnLast) {
    const TwTaskBrowserConfig current;
    TwTaskBrowserConfig read;
    optionstest::ReadRecord(read, StoredLayout(GetTwTaskBrowserConfigClass(), 399616471, current));
    ASSERT_EQ(read.Columns.Count(), 14);
    const TwBrowserColumnConfig& added = *read.Columns.At(13);
    EXPECT_EQ(added.Field, UString(u"Participants"));
    // Thirteen columns were read, so the added one takes the next index, 13. It comes in hidden,
    // which leaves the visible columns as they were stored.
    EXPECT_EQ(added.Position, 13);
    EXPECT_EQ(added.Hidden, 1);
    EXPECT_EQ(added.Width, 60.0);
    EXPECT_EQ(added.DisplayType, 1);
    EXPECT_EQ(added.Header, 0);
    EXPECT_EQ(added.Sortable, 1);

    // One that has the column, hidden or not, is left as stored.
    TwTaskBrowserConfig shown;
    shown.Columns.At(13)->Hidden = 0;
    TwTaskBrowserConfig again;
    // A stored column is visible here while an added one would be hidden, so Hidden 0 with a count
    // of 14 shows that it was neither replaced nor doubled.
    optionstest::ReadRecord(again, StoredLayout(GetTwTaskBrowserConfigClass(), 399616470, shown, true));
    ASSERT_EQ(again.Columns.Count(), 14);
    EXPECT_EQ(again.Columns.At(13)->Hidden, 0);
}

TEST_F(TwBrowserConfigCompletion, EachKindComparesWithItsOwnVersion) {
    const TwEventBrowserConfig event;
    const TwParticipantBrowserConfig participant;
    const TwUsersBrowserConfig users;
    const struct {
        const char* what;
        TwObjectClass* cls;
        const TwBrowserConfig* from;
        uint32_t version;
        uint16_t columnsAfter;
    } kCases[] = {
        {"event from the task version", GetTwEventBrowserConfigClass(), &event, 399616472, 11},
        {"event from a very old version", GetTwEventBrowserConfigClass(), &event, 1, 11},
        {"participant", GetTwParticipantBrowserConfigClass(), &participant, 1, 6},
        {"users", GetTwUsersBrowserConfigClass(), &users, 1, 3},
    };
    // The table knows the kinds only as TwObjectClass, so the reader is made through the class;
    // the cast below holds as long as each class listed derives from TwBrowserConfig. The expected
    // counts are the full defaults, 11, 6 and 3.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        void* value = nullptr;
        CreateValue(c.cls, nullptr, &value);
        TwObject::Ptr read(c.cls->ObjectFromValue(value));
        optionstest::ReadRecord(*read, StoredLayout(c.cls, c.version, *c.from));
        auto& config = static_cast<TwBrowserConfig&>(*read);
        EXPECT_EQ(config.Columns.Count(), c.columnsAfter);
    }

    // Written by this version: read as it stands.
    TwEventBrowserConfig current;
    // This leaves 10 of the 11 default columns. A current stream must not be completed, or a
    // column taken out on purpose would return at each read.
    current.Columns.Remove(10);
    TwEventBrowserConfig read;
    optionstest::ReadRecord(read, optionstest::WriteRecord(current));
    EXPECT_EQ(read.Columns.Count(), 10);
}

TEST(TwBrowserConfig, CopyByNameFromAPlainLayoutCompletesATaskLayout) {
    TwBrowserConfig plain;
    TwBrowserColumnConfig* only = plain.Columns.Append();
    only->Field = UString(u"Title");
    TwTaskBrowserConfig task;
    // The destination's class decides what is missing, not the plain source. The new column goes
    // behind the single copied one, at Position 1 and not at its default 13.
    task.AssignByName(plain);
    ASSERT_EQ(task.Columns.Count(), 2);
    EXPECT_EQ(task.Columns.At(1)->Field, UString(u"Participants"));
    EXPECT_EQ(task.Columns.At(1)->Position, 1);

    // The same layout copied into a participant layout stays as it is.
    TwParticipantBrowserConfig participant;
    participant.AssignByName(plain);
    EXPECT_EQ(participant.Columns.Count(), 1);
}

// Passwords are never shown: a stored password column is dropped whether
// the layout is read in the current version or copied by name.
TEST(TwUsersBrowserConfig, AStoredPasswordColumnIsDropped) {
    TwUsersBrowserConfig stored;
    TwBrowserColumnConfig password;
    password.Field = UString(u"Password");
    password.Header = 619;
    password.DisplayType = 7;
    password.Position = 1;
    // The two columns behind index 1 move to 2 and 3, and the loop then sets their Position to
    // match, so the layout is consistent before it is stored.
    stored.Columns.Insert(1, &password);
    for (uint16_t i = 2; i < stored.Columns.Count(); ++i) stored.Columns.At(i)->Position = i;
    ASSERT_EQ(stored.Columns.Count(), 4);

    TwUsersBrowserConfig read;
    optionstest::ReadRecord(read, optionstest::WriteRecord(stored));
    EXPECT_EQ(read.Columns.Count(), 3);
    EXPECT_EQ(read.FindColumn(UString(u"Password")), nullptr);
    // The stored positions were 0 to 3 with the password at 1; after the drop they must be closed
    // up to 0, 1, 2.
    EXPECT_EQ(ShownPositions(read), (std::vector<uint16_t>{0, 1, 2}));

    TwUsersBrowserConfig copied;
    copied.AssignByName(stored);
    EXPECT_EQ(copied.FindColumn(UString(u"Password")), nullptr);
    EXPECT_EQ(copied.Columns.Count(), 3);
}

}  // namespace
