// What the explorer dialogs' tests share: a node as a plain property set
// with a "Title", and the GUI and resources a dialog needs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/forms/TwFormDialog.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "core/values/TwResId.h"
#include "platform/gui/test_hooks.h"
#include "platform/rc/resource_source.h"
#include "platform/tools/resource_manager.h"

namespace explorer_test {

// A node reached only through its properties; counts the writes.
class PlainNode final : public binding::RemoteObject, public binding::XPropertyAccessor {
public:
    explicit PlainNode(const char* title) {
        binding::Any value;
        value.SetString(binding::Wide(title));
        values_.push_back({binding::UString(u"Title"), value});
    }

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == binding::keys::kXPropertyAccessor) {
            out.Set(static_cast<binding::XPropertyAccessor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const binding::UString& name, const binding::Any& value) override {
        ++writes;
        if (refuse) throw binding::RbUserException(binding::UString(u"the node is read-only"));
        for (auto& [n, v] : values_) {
            if (n == name) {
                v = value;
                return;
            }
        }
        values_.push_back({name, value});
    }
    binding::Any GetPropertyValue(const binding::UString& name) override {
        for (const auto& [n, v] : values_) {
            if (n == name) return v;
        }
        return {};
    }
    void AddChangeListener(const binding::UString&, const binding::Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const binding::UString&,
                              const binding::Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const binding::UString&, const binding::Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const binding::UString&,
                            const binding::Reference<binding::XVetoableChangeListener>&) override {}

    std::string Title() {
        binding::UString title;
        (void)GetPropertyValue(binding::UString(u"Title")).GetString(title);
        return binding::Narrow(title);
    }

    int writes = 0;
    bool refuse = false;  // every write throws

private:
    std::vector<std::pair<binding::UString, binding::Any>> values_;
};

inline binding::Reference<binding::XPropertyAccessor> AsNode(PlainNode* node) {
    return binding::Reference<binding::XPropertyAccessor>(node);
}

// Gives the local calendar of a client configured in folder the default
// time zones, as the installation does.
inline bool CopyDefaultZones(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::copy_file(self.parent_path().parent_path() / "res" / "defcal.txt",
                               std::filesystem::path(folder) / "defcal.txt",
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void TearDown() override {
        (void)gui::test::TakeDialogLog();
        (void)gui::test::TakeMessageBoxLog();
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0U);
    }
};

// A dialog test over one page built from the form text given, as a
// property dialog's page is: blocks bind to the page's named controls.
class FormPageTest : public DialogTest {
protected:
    void LoadPage(const char* formText) {
        TwHookRegistry::Get().InstallProviders();
        rc::ResourceSource source;
        ASSERT_TRUE(source.AddText("page.txt", formText));
        std::string why;
        resources_ = tools::ResourceManager::FromBytes(source.Build(why), "page.res", 0);
        ASSERT_NE(resources_, nullptr) << why;
        NewPage();
    }
    // A fresh page: a block bound once changes its controls for good.
    void NewPage() {
        TwResId id(1);
        id.manager = resources_.get();
        page_ = std::make_unique<TwFormDialog>(gui::Window(), id, nullptr);
        page_->GetTopControl().CreateWindows();
    }
    void TearDown() override {
        page_.reset();
        TwHookRegistry::Get().RemoveProviders();
        DialogTest::TearDown();
    }
    // The named control holding the blocks' controls.
    FmxControl* PageNamed(const char16_t* name) { return page_->GetControlList().Find(binding::UString(name), nullptr); }

    std::unique_ptr<tools::ResourceManager> resources_;
    std::unique_ptr<TwFormDialog> page_;
};

}  // namespace explorer_test
