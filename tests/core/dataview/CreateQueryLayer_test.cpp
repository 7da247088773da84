// The layer factory: which prefix builds which layer over which level, and
// the handles it resolves on that level without touching the caller's
// query.
#include "core/dataview/CreateQueryLayer.h"

#include "core/dataview/TwClientRightsLayer.h"
#include "core/dataview/TwRightsLayer.h"
#include "layer_test_support.h"

namespace dataview_test {
namespace {

// Each container holds a single object, and both objects carry 4, so the same
// PriorityQuery(0x0002, 4) finds a match in either. The uid in the result, r or c, therefore tells
// which container a layer really read.
class CreateQueryLayerTest : public StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        rights_ = Container(Open("rights.cal"));
        client_ = Container(Open("client.cal"));
        TwPropertyValueList r = Values(u"r", u"ron", 4);
        rights_->InsertObject(r);
        TwPropertyValueList c = Values(u"c", u"cleo", 4);
        client_->InsertObject(c);
        // The stored container and the rights filter are the same object here, while the client
        // filter holds other data. A layer built over the wrong filter shows up as "cleo" where
        // "ron" is expected, or the reverse.
        levels_.storedContainer = rights_.get();
        levels_.rightsFilter = rights_.get();
        levels_.clientFilter = client_.get();
    }

    // The uids a one-shot run of layer reports.
    static std::vector<std::string> Run(TwContainerLayer& layer) {
        TwPropertySetUpdateList updates;
        layer.Run(updates);
        return Describe(updates);
    }

    // levels_ only points at these two containers. They belong to the fixture, so they outlive the
    // layers, which are local to each test.
    std::unique_ptr<TwStoredContainer> rights_;
    std::unique_ptr<TwStoredContainer> client_;
    TwContainerLevels levels_;
};

TEST_F(CreateQueryLayerTest, PrefixTable) {
    enum class Built { kNone, kRights, kClientRights };
    struct Case {
        const char16_t* prefix;
        Built built;
        const char* reads;  // the first entry of its result
    };
    // The prefix has to match in full and in case: a lower-case first letter, a trailing dot, or a
    // known prefix with something before or after it builds nothing.
    const Case cases[] = {
        {u"Rights", Built::kRights, "2 r Login=ron"},
        {u"Client.Rights", Built::kClientRights, "2 c Login=cleo"},
        {u"", Built::kNone, nullptr},
        {u"Events", Built::kNone, nullptr},
        {u"rights", Built::kNone, nullptr},
        {u"Rights.Events", Built::kNone, nullptr},
        {u"Client.Rights.", Built::kNone, nullptr},
        {u"Other.Client.Rights", Built::kNone, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(U(c.prefix)));
        auto layer = CreateQueryLayer(levels_, U(c.prefix), NameList({u"Login"}, false),
                                      PriorityQuery(0x0002, 4));
        switch (c.built) {
            // The continue goes on with the next case of the for loop, not just out of the switch.
            // The Run below would otherwise dereference a null layer and make a string from a null
            // reads.
            case Built::kNone: EXPECT_EQ(layer, nullptr); continue;
            case Built::kRights:
                // A cast to TwRightsLayer also succeeds for any class derived from it, so the next
                // check rules out the client layer.
                ASSERT_NE(dynamic_cast<TwRightsLayer*>(layer.get()), nullptr);
                EXPECT_EQ(dynamic_cast<TwClientRightsLayer*>(layer.get()), nullptr);
                break;
            case Built::kClientRights: ASSERT_NE(dynamic_cast<TwClientRightsLayer*>(layer.get()), nullptr); break;
        }
        // The whole list is compared, so one entry more than reads fails as well.
        EXPECT_EQ(Run(*layer), std::vector<std::string>{c.reads});
    }
}

TEST_F(CreateQueryLayerTest, ContainerWithoutClientFilterIsReadThroughItsRightsFilter) {
    // With no client filter, "Client.Rights" still yields a layer, but it finds ron from the
    // rights container instead of cleo.
    levels_.clientFilter = nullptr;
    auto layer = CreateQueryLayer(levels_, U(u"Client.Rights"), NameList({u"Login"}), PriorityQuery(0x0002, 4));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Run(*layer), std::vector<std::string>{"2 r Login=ron"});

    // storedContainer is still set at this point, so the two null results show that the factory
    // does not fall back to it when both filters are absent.
    levels_.rightsFilter = nullptr;
    EXPECT_EQ(CreateQueryLayer(levels_, U(u"Rights"), NameList({u"Login"}), PriorityQuery(0x0002, 4)), nullptr);
    EXPECT_EQ(CreateQueryLayer(levels_, U(u"Client.Rights"), NameList({u"Login"}), PriorityQuery(0x0002, 4)),
              nullptr);
}

TEST_F(CreateQueryLayerTest, HandlesAreResolvedOnCopies) {
    TwPropertySetQuery query = PriorityQuery(0x0002, 4);
    ResetPropertyValueHandles(query.Query);
    const TwPropertyNameList names = NameList({u"Login"}, false);
    auto layer = CreateQueryLayer(levels_, U(u"Rights"), names, query);
    ASSERT_NE(layer, nullptr);
    // The layer has to run before the handles are checked: its match proves that it resolved
    // Priority and Login for itself, and the -1 values below then cover both the building and the
    // run.
    EXPECT_EQ(Run(*layer), std::vector<std::string>{"2 r Login=ron"});
    EXPECT_EQ(query.Query.At(0)->handle, -1);
    EXPECT_EQ(names.At(0)->handle, -1);
}

}  // namespace
}  // namespace dataview_test
