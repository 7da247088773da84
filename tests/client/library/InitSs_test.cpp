// The desktop's explorer entry: it starts the library once and registers the
// five node factories, each making a new node of its class.
#include "client/library/InitSs.h"

#include <gtest/gtest.h>

#include "client/explorer/RegisterExplorerNodes.h"
#include "library_test_support.h"
#include "platform/binding/service_manager.h"

namespace {

class InitSsTest : public library_test::LibraryTest {
protected:
    void TearDown() override {
        UnregisterExplorerNodes();
        LibraryTest::TearDown();
    }
};

TEST_F(InitSsTest, StartsTheLibraryAndRegistersTheNodeFactories) {
    InitSs();
    EXPECT_TRUE(IsClientLibraryInitialized());
    TwClientSession* session = TwClientSession::GetIfExists();
    ASSERT_NE(session, nullptr);
    for (const TwExplorerNodeClass& nodeClass : GetExplorerNodeClasses()) {
        SCOPED_TRACE(binding::Narrow(binding::UString(nodeClass.name)));
        const binding::Reference<binding::XInterface> node =
            binding::ServiceManager::Instance().CreateInstance(GetExplorerServiceName(nodeClass));
        ASSERT_TRUE(node);
        EXPECT_EQ(binding::ClassRecordOf(node.get()), nodeClass.classRecord());
    }
    // A second call starts nothing anew and keeps the factories.
    InitSs();
    EXPECT_EQ(TwClientSession::GetIfExists(), session);
    EXPECT_TRUE(binding::ServiceManager::Instance().Has(GetExplorerServiceName(GetExplorerNodeClasses()[0])));
}

}  // namespace
