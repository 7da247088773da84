// A progress display for tests that keeps every text and value it is shown,
// and hands each to onText or onValue as it comes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/gui/application.h"

namespace test_support {

class RecordingIndicator : public XStatusIndicator {
public:
    void acquire() noexcept override { ++refs_; }
    void release() noexcept override {
        if (--refs_ == 0) delete this;
    }
    bool queryInterface(binding::InterfaceKey, binding::Reference<binding::XInterface>& out) override {
        out.Clear();
        return false;
    }
    binding::RemoteObject* castTo(const binding::ClassRecord*) override { return nullptr; }
    void setText(const binding::UString& text) override {
        texts.push_back(text);
        if (onText) onText(text);
    }
    void setValue(int32_t value) override {
        values.push_back(value);
        if (!gui::Application::IsGuiThread()) ++valuesOffGuiThread;
        if (onValue) onValue(value);
    }

    std::vector<binding::UString> texts;
    std::vector<int32_t> values;
    std::function<void(int32_t)> onValue;
    std::function<void(const binding::UString&)> onText;
    // Values shown from another thread than the GUI's: a window's display
    // takes them on its own thread only.
    std::atomic<int> valuesOffGuiThread{0};

private:
    std::atomic<int> refs_{0};
};

}  // namespace test_support
