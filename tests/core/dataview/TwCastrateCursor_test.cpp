// The single-object cursor: its one row and the moves on and off it, the
// interfaces it answers, and the row that reads and writes the wrapped
// object.
#include "core/dataview/TwCastrateCursor.h"

#include <gtest/gtest.h>

#include "core/items/TwEvent.h"
#include "core/remote/TwPropertySet.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/interface_id.h"
#include "platform/osl/mutex.h"

namespace {

using binding::Reference;
using binding::UString;

// Each test gets a cursor over the accessor that wraps event_, so what the cursor's row does can
// be checked on the event directly.
class TwCastrateCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reference<binding::XPropertyAccessor> wrapper;
        TwPropertySet::GetWrapper(wrapper, lock_, &event_);
        ASSERT_TRUE(wrapper);
        cursor_ = tools::Make<TwCastrateCursor>(wrapper);
    }

    // Members are destroyed in reverse order, so the lock and the event, which the wrapper was
    // given by reference and address, outlive the cursor that holds it.
    osl::Mutex lock_;
    TwEvent event_;
    Reference<TwCastrateCursor> cursor_;
};

// With a single row, being on it means being first and last at once, and no move is needed to get
// there.
TEST_F(TwCastrateCursorTest, NewCursorStandsOnItsRow) {
    EXPECT_TRUE(cursor_->isOnRow());
    EXPECT_TRUE(cursor_->isFirst());
    EXPECT_TRUE(cursor_->isLast());
    EXPECT_FALSE(cursor_->isBeforeFirst());
    EXPECT_FALSE(cursor_->isAfterLast());
}

TEST_F(TwCastrateCursorTest, MovesOnAndOffTheRow) {
    struct Case {
        bool from;
        int32_t rows;
        bool to;
    };
    // From the row, any step but 0 leads off it. Off the row, one step in either direction leads
    // back, while 0, 2 and -2 stay off: the cursor does not remember on which side it left.
    const Case cases[] = {
        {true, 0, true},   {true, 1, false},  {true, -1, false}, {true, 2, false},
        {false, 1, true},  {false, -1, true}, {false, 2, false}, {false, 0, false},
        {false, -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " by " << c.rows);
        if (c.from) {
            cursor_->moveFirst();
        } else {
            // Five steps end off the row from either state. A single step would not do, as it
            // brings back a cursor that the case before left off the row.
            cursor_->moveBy(5);
        }
        ASSERT_EQ(cursor_->isOnRow(), c.from);
        EXPECT_EQ(cursor_->moveBy(c.rows), c.to);
        EXPECT_EQ(cursor_->isOnRow(), c.to);
        // Off the row is reported as after the last one, even when the move went backwards, as
        // with -1 from the row.
        EXPECT_EQ(cursor_->isAfterLast(), !c.to);
    }
    // The last case left the cursor off the row, so this step brings it back before the calls that
    // follow.
    cursor_->moveBy(1);
    EXPECT_TRUE(cursor_->moveLast());
    EXPECT_TRUE(cursor_->isOnRow());
    EXPECT_TRUE(cursor_->updateRow());
    EXPECT_TRUE(cursor_->deleteRow());
}

TEST_F(TwCastrateCursorTest, RowWritesAndReadsTheWrappedObject) {
    Reference<binding::XInterface> row;
    ASSERT_TRUE(cursor_->queryInterface(binding::keys::kXPropertyAccessor, row));
    auto* accessor = dynamic_cast<binding::XPropertyAccessor*>(row.get());
    ASSERT_NE(accessor, nullptr);
    // The cursor does not answer for the row itself: asking it for the accessor interface yields
    // the same object as getCurrentRow.
    EXPECT_EQ(accessor, cursor_->getCurrentRow().get());
    binding::Any title;
    title.SetString(UString(u"From the mail"));
    // The value reaches the event at once, without updateRow, and the Location set on the event
    // below is seen through the accessor, so neither side works on a copy.
    accessor->SetPropertyValue(UString(u"Title"), title);
    EXPECT_EQ(event_.Title, UString(u"From the mail"));
    event_.Location = UString(u"Room 5");
    UString location;
    EXPECT_TRUE(accessor->GetPropertyValue(UString(u"Location")).GetString(location));
    EXPECT_EQ(location, UString(u"Room 5"));
    EXPECT_TRUE(accessor->GetInfo());
}

TEST_F(TwCastrateCursorTest, AnswersItsInterfaces) {
    for (binding::InterfaceKey key : objmodel::CursorKeys()) {
        Reference<binding::XInterface> out;
        ASSERT_TRUE(cursor_->queryInterface(key, out));
        // Both sides are brought to XCursor before they are compared, because pointers to
        // different base classes of one object may differ.
        EXPECT_EQ(dynamic_cast<objmodel::XCursor*>(out.get()), static_cast<objmodel::XCursor*>(cursor_.get()));
    }
    EXPECT_TRUE(objmodel::QueryCursor(cursor_.get()));
    Reference<binding::XInterface> catalog;
    ASSERT_TRUE(cursor_->queryInterface(binding::keys::kXPropertyCatalog, catalog));
    EXPECT_NE(dynamic_cast<binding::XPropertyCatalog*>(catalog.get()), nullptr);
    Reference<binding::XInterface> component;
    EXPECT_TRUE(cursor_->queryInterface(binding::keys::kXComponent, component));
    Reference<binding::XInterface> none;
    // An interface the cursor lacks is refused with false.
    EXPECT_FALSE(cursor_->queryInterface(binding::keys::kXPropertyBatch, none));
    EXPECT_EQ(cursor_->castTo(TwCastrateCursor::GetStaticClassInfo()), cursor_.get());
    EXPECT_EQ(TwCastrateCursor::GetStaticClassInfo()->name, UString(u"TwCastrateCursor"));
    EXPECT_EQ(TwCastrateCursor::GetStaticClassInfo()->interfaces.size(), 3u);
}

// The constructor refuses an empty reference, so an existing cursor was always given an object to
// wrap.
TEST(TwCastrateCursorBareTest, NeedsAnObject) {
    EXPECT_THROW(tools::Make<TwCastrateCursor>(Reference<binding::XPropertyAccessor>()),
                 binding::IllegalArgumentException);
}

}  // namespace
