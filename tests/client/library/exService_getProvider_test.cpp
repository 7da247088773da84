// The library's service provider: which implementation names get a factory,
// what the factories make, the start on first use and the registry entries.
#include "client/library/exService_getProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library_test_support.h"

namespace {

using binding::UString;

// Records every key made under it, by full path.
class RecordingKey final : public XRegistryKey {
public:
    // The list is held by reference and shared by a key and its descendants, so it has to outlive
    // them. A root key starts with an empty path.
    explicit RecordingKey(std::vector<std::string>& made, std::string path = {}) : made_(made), path_(std::move(path)) {}
    std::unique_ptr<XRegistryKey> CreateKey(const UString& name) override {
        // No separator is added here: a name brings its own leading slash. Had the library made a
        // key level by level, the intermediate paths would be recorded too, so the list shows how
        // the keys are made and not only the final ones.
        made_.push_back(path_ + binding::Narrow(name));
        // The child takes its path by value, so a later push that moves the list's strings does
        // not touch it.
        return std::make_unique<RecordingKey>(made_, made_.back());
    }

private:
    std::vector<std::string>& made_;
    std::string path_;
};

class ExServiceGetProviderTest : public library_test::LibraryTest {
protected:
    // The provider answers true even for a name it does not serve. Whether the name is served
    // shows only in the factory, which stays empty otherwise, so callers test the factory and not
    // the call.
    static binding::ServiceManager::Factory Provide(const char16_t* name) {
        binding::ServiceManager::Factory factory;
        EXPECT_TRUE(exService_getProvider(name, &factory, &binding::ServiceManager::Instance(), nullptr));
        return factory;
    }
};

TEST_F(ExServiceGetProviderTest, OnlyTheServedNamesGetAFactory) {
    // The refused names are near misses: a name that has a registry entry but no factory, one in
    // other case, one without its version suffix, and an empty one. The match is therefore on the
    // exact full name.
    const struct {
        const char16_t* name;
        bool served;
    } kCases[] = {
        {u"kelvarn.schedule.CurrentDataView.V10", false},
        {u"kelvarn.schedule.dataview.V10", false},
        {u"kelvarn.schedule.DataView", false},
        {u"", false},
        {u"kelvarn.schedule.StringTranslator.V10", true},
        {u"kelvarn.one.schedule.ScheduleTaskFieldNames.V10", true},
        {u"kelvarn.one.schedule.ScheduleEventFieldNames.V10", true},
        {u"kelvarn.schedule.ScheduleManager.V10", true},
        {u"kelvarn.schedule.DataView.V10", true},
    };
    for (const auto& c : kCases) {
        const binding::ServiceManager::Factory factory = Provide(c.name);
        EXPECT_EQ(static_cast<bool>(factory), c.served) << binding::Narrow(UString(c.name));
        // Only a filled factory can be called; a served name must also yield an object, not just a
        // factory.
        if (factory) {
            EXPECT_TRUE(factory()) << binding::Narrow(UString(c.name));
        }
    }
}

TEST_F(ExServiceGetProviderTest, AFirstCallStartsTheLibrary) {
    // This holds in any test order because the fixture's TearDown stops the library and releases
    // the session after each test.
    ASSERT_FALSE(IsClientLibraryInitialized());
    binding::ServiceManager::Factory factory;
    // The name is one that is not served, and the last two arguments are null. The library starts
    // all the same, so the start depends neither on a match nor on those arguments.
    EXPECT_TRUE(exService_getProvider(u"kelvarn.schedule.CurrentDataView.V10", &factory, nullptr, nullptr));
    EXPECT_FALSE(factory);
    EXPECT_TRUE(IsClientLibraryInitialized());
    EXPECT_NE(TwClientSession::GetIfExists(), nullptr) << "an empty command line starts the session";
}

TEST_F(ExServiceGetProviderTest, TheDataViewIsTheDefaultServersAndTheTranslatorsAreShared) {
    const binding::ServiceManager::Factory view = Provide(u"kelvarn.schedule.DataView.V10");
    ASSERT_TRUE(view);
    const binding::Reference<binding::XInterface> first = view();
    ASSERT_TRUE(first);
    // The first view is still held here, so the second cannot reuse its address and the inequality
    // really means two objects.
    EXPECT_NE(first.get(), view().get()) << "each request opens a view of its own";

    const binding::ServiceManager::Factory translator = Provide(u"kelvarn.schedule.StringTranslator.V10");
    ASSERT_TRUE(translator);
    // Both temporary references live until the comparison is done, so equal addresses mean one
    // shared object and not memory used twice.
    EXPECT_EQ(translator().get(), translator().get());
}

TEST_F(ExServiceGetProviderTest, TheDialogObjectsComeWithTheRemindersLayer) {
    // The library's start registers the handheld dialog and the address-book
    // fields, so both names get a factory that makes an object.
    for (const char16_t* name : {u"kelvarn.schedule.PilotCfg.V10", u"kelvarn.schedule.AddressbookFields.V10"}) {
        const binding::ServiceManager::Factory factory = Provide(name);
        ASSERT_TRUE(factory) << binding::Narrow(binding::UString(name));
        EXPECT_TRUE(factory()) << binding::Narrow(binding::UString(name));
    }
}

// A plain test without the library fixture: writing the entries needs no started library, only a
// key.
TEST(ExServiceWriteRegEntryTest, WritesTheEightEntriesInOrder) {
    std::vector<std::string> made;
    RecordingKey key(made);
    EXPECT_TRUE(exService_writeRegEntry(&key));
    const std::vector<std::string> expected = {
        "/kelvarn.schedule.CurrentDataView.V10/ROX/SERVICES/kelvarn.schedule.CurrentDataView",
        "/kelvarn.schedule.DataView.V10/ROX/SERVICES/kelvarn.schedule.DataView",
        "/kelvarn.schedule.PilotCfg.V10/ROX/SERVICES/kelvarn.schedule.pilotcfg",
        "/kelvarn.schedule.AddressbookFields.V10/ROX/SERVICES/kelvarn.schedule.addressbookfields",
        "/kelvarn.schedule.ScheduleManager.V10/ROX/SERVICES/kelvarn.one.schedule.ScheduleManager",
        "/kelvarn.schedule.StringTranslator.V10/ROX/SERVICES/kelvarn.schedule.StringTranslator",
        "/kelvarn.one.schedule.ScheduleTaskFieldNames.V10/ROX/SERVICES/kelvarn.one.schedule.ScheduleTaskFieldNames",
        "/kelvarn.one.schedule.ScheduleEventFieldNames.V10/ROX/SERVICES/kelvarn.one.schedule.ScheduleEventFieldNames",
    };
    // The comparison covers order as well as content. CurrentDataView is among the entries
    // although the provider gives no factory for it.
    EXPECT_EQ(made, expected);
    made.clear();
    EXPECT_TRUE(exService_writeRegEntry(&key));  // existing keys are written again
    EXPECT_EQ(made.size(), 8u);
    // Without a key there is nowhere to write, and that still counts as success.
    EXPECT_TRUE(exService_writeRegEntry(nullptr));
}

}  // namespace
