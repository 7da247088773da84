#include "platform/objmodel/calendar_access.h"

#include "platform/binding/remote_object.h"

#include <gtest/gtest.h>

#include <set>

using namespace binding;

namespace {

// Offers the position and owner parts only.
class PositionOnly : public RemoteObject, public objmodel::XCursorPosition, public objmodel::XCursorOwner {
public:
    int32_t getPosition() override { return 7; }
    bool moveToPosition(int32_t) override { return false; }
    Reference<XInterface> getOwner() override { return {}; }
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == objmodel::CursorPositionKey()) {
            out = Reference<XInterface>(static_cast<objmodel::XCursorPosition*>(this));
            return true;
        }
        if (key == objmodel::CursorOwnerKey()) {
            out = Reference<XInterface>(static_cast<objmodel::XCursorOwner*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
};

TEST(CalendarAccessTest, KeysAreDistinctStableAndApartFromTheCursors) {
    const std::set<InterfaceKey> keys{objmodel::ServiceTimeZoneKey(),      objmodel::CalendarAccessFactoryKey(),
                                      objmodel::CursorDescriptorFactoryKey(), objmodel::ServiceCloneKey(),
                                      objmodel::ServiceAccessKey(),        objmodel::CursorPositionKey(),
                                      objmodel::CursorOwnerKey(),          objmodel::ItemCopyKey()};
    EXPECT_EQ(keys.size(), 8u);
    for (const InterfaceKey key : keys) {
        EXPECT_GE(key, keys::kFirstAssigned);
        EXPECT_FALSE(objmodel::IsCursorKey(key));
    }
    EXPECT_EQ(objmodel::ItemCopyKey(), objmodel::ItemCopyKey());
}

TEST(CalendarAccessTest, QueryGivesTheOfferedPartOrNothing) {
    const Reference<PositionOnly> object = tools::Make<PositionOnly>();
    const auto position = objmodel::Query<objmodel::XCursorPosition>(object.get(), objmodel::CursorPositionKey());
    ASSERT_TRUE(position);
    EXPECT_EQ(position->getPosition(), 7);
    EXPECT_TRUE(objmodel::Query<objmodel::XCursorOwner>(object.get(), objmodel::CursorOwnerKey()));
    EXPECT_FALSE(objmodel::Query<objmodel::XItemCopy>(object.get(), objmodel::ItemCopyKey()));
    // A part asked under another interface's key is not handed out as it.
    EXPECT_FALSE(objmodel::Query<objmodel::XItemCopy>(object.get(), objmodel::CursorPositionKey()));
    EXPECT_FALSE(objmodel::Query<objmodel::XCursorPosition>(nullptr, objmodel::CursorPositionKey()));
}

}  // namespace
