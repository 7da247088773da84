// A progress display for tests that keeps every text and value it is shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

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
    void setText(const binding::UString& text) override { texts.push_back(text); }
    void setValue(int32_t value) override { values.push_back(value); }

    std::vector<binding::UString> texts;
    std::vector<int32_t> values;

private:
    std::atomic<int> refs_{0};
};

}  // namespace test_support
