// What the form tests share: the GUI offscreen with its fixed font, records
// written as hex, a root control read from record bytes, and leaf controls
// of fixed pixel sizes with a window of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/FmxEditControl.h"
#include "client/forms/FmxRecordReader.h"
#include "client/forms/TwControlFactory.h"
#include "client/forms/TwFormTabPage.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObject.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "tests/support/test_support.h"

namespace form_test {

using test_support::Bytes;

inline std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    return out;
}

inline std::string Word(uint16_t v) {
    return Hex({static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)});
}

// A text field: the bytes, a NUL, and a pad to even length.
inline std::string Text(std::string_view text) {
    std::vector<uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    if (b.size() % 2 != 0) b.push_back(0);
    return Hex(b);
}

inline std::string TextList(const std::vector<std::string>& texts) {
    std::string out = Word(static_cast<uint16_t>(texts.size()));
    for (const auto& t : texts) out += Text(t);
    return out;
}

// A part: the flags of the given bits, then their fields in bit order.
inline std::string Part(const std::map<uint16_t, std::string>& fields) {
    uint16_t flags = 0;
    std::string out;
    for (const auto& [bit, field] : fields) {
        flags |= bit;
        out += field;
    }
    return Word(flags) + out;
}

// A record of type with the parts given as hex, its header's size filled in.
inline std::vector<uint8_t> Record(uint16_t type, const std::string& parts) {
    std::vector<uint8_t> body = Bytes(parts);
    const size_t total = body.size() + 6;
    std::vector<uint8_t> out = {0, 0, static_cast<uint8_t>(type & 0xFF), static_cast<uint8_t>(type >> 8),
                                static_cast<uint8_t>(total & 0xFF), static_cast<uint8_t>(total >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The record type at byte 2.
inline uint16_t TypeOf(const std::vector<uint8_t>& record) {
    return record.size() >= 4 ? static_cast<uint16_t>(record[2] | (record[3] << 8)) : TwResId::kTypeNotGiven;
}

// A control part giving the name (empty: no name).
inline std::string Named(std::string_view name, std::map<uint16_t, std::string> fields = {}) {
    if (!name.empty()) fields[0x0100] = Text(name);
    return Part(fields);
}

// A table record of one column holding the records (hex) top to bottom.
inline std::string Column(const std::vector<std::string>& records, uint16_t columns = 1) {
    std::string list = Word(static_cast<uint16_t>(records.size()));
    for (const auto& r : records) list += r;
    return Hex(Record(405, Part({}) + Part({{0x0001, Word(columns)}, {0x0002, list}})));
}

// A top window record titled title around content (hex).
inline std::vector<uint8_t> TopWindow(std::string_view title, const std::string& content) {
    return Record(421, Part({}) + Part({{0x0001, content}}) + Part({{0x0001, Text(title)}}));
}

// The standard buttons: flags of the push button's own part.
inline std::string OkButton() {
    return Hex(Record(413, Part({}) + Part({{0x0008, Word(1)}})));
}
inline std::string CancelButton() {
    return Hex(Record(413, Part({}) + Part({{0x0004, Word(1)}})));
}

// An id naming record (which a BytesScope on it must make readable).
inline TwResId IdOf(const std::vector<uint8_t>& record) {
    TwResId id(0);
    id.resource = record.data();
    id.manager = nullptr;
    id.type = record.size() >= 4 ? static_cast<uint16_t>(record[2] | (record[3] << 8)) : TwResId::kTypeNotGiven;
    return id;
}

// A data object of a generic class with the named properties.
class DataObject {
public:
    DataObject(std::initializer_list<std::pair<const char16_t*, TwNamedObject*>> properties) {
        for (const auto& [name, type] : properties) (void)class_.AddProperty(binding::UString(name), type);
        holder_.CreateDefault(&class_);
        object_ = class_.ObjectFromValue(holder_.GetMutableValue());
    }
    TwObject* Get() { return object_; }
    TwValueHolder Value(const char16_t* path) const {
        TwValueHolder out;
        object_->GetPropertyValueByPath(binding::UString(path), out);
        return out;
    }
    void Set(const char16_t* path, const TwValueHolder& value) {
        object_->SetPropertyValueByPath(binding::UString(path), value);
    }

private:
    TwGenericObjectClass class_;
    TwValueHolder holder_;
    TwObject* object_ = nullptr;
};

inline TwValueHolder UStr(const char* text) {
    TwValueHolder out;
    InsertUString(out, binding::UString::FromBytes(text, binding::UString::kCharsetUtf8));
    return out;
}
inline TwValueHolder UInt16(uint16_t v) {
    TwValueHolder out;
    InsertUInt16(out, v);
    return out;
}
inline std::string StrOf(const TwValueHolder& value) {
    binding::UString s;
    if (!ExtractUString(value, s)) return "<not a UString>";
    return s.ToBytes(binding::UString::kCharsetUtf8);
}

// A tab page of a cell holding the records (hex) in one column, for tests
// of the leaf controls: its windows exist, values move on request.
class PageHarness {
public:
    PageHarness(const std::vector<std::string>& records, TwObject* data, uint16_t columns = 1)
        : record_(Record(410, Part({}) + Part({{0x0001, Column(records, columns)}}))) {
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        const FmxRecordReader::BytesScope scope(record_);
        page_ = std::make_unique<TwFormTabPage>(top_, IdOf(record_), data, 0, 0, FmxFormServices::DataView(),
                                                binding::UString());
    }
    ~PageHarness() {
        page_.reset();
        top_.Destroy();
    }
    TwFormTabPage& Page() { return *page_; }
    // Shows the page and its top window: hidden windows hear no resizes.
    void Show() {
        top_.Show();
        page_->GetWindow().Show();
    }
    FmxControl* Find(const char* name) {
        return page_->GetControlList().Find(binding::UString::FromBytes(name, binding::UString::kCharsetUtf8),
                                            nullptr);
    }
    // As the user would; empty when done.
    std::string Set(const char* name, const char* value) {
        return gui::test::SetByName(page_->GetWindow(), name, value);
    }

private:
    std::vector<uint8_t> record_;
    gui::Window top_;
    std::unique_ptr<TwFormTabPage> page_;
};

// The root control of record (null when refused), built as the factory
// builds an embedded record.
inline std::unique_ptr<FmxControl> Read(const std::vector<uint8_t>& record, FmxControlList& list) {
    const FmxRecordReader::BytesScope scope(std::span<const uint8_t>(record.data(), record.size()));
    TwResId id(0);
    id.resource = record.data();
    id.manager = nullptr;
    id.type = TypeOf(record);
    return TwControlFactory::Create(nullptr, list, nullptr, id);
}

// A leaf of fixed sizes (pixels): its own part is a flags word; without a
// record it is made directly.
class FixedControl : public FmxControl {
public:
    FixedControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                 bool readNow)
        : FmxControl(parent, list, handler, id, 403) {
        if (readNow) {
            ReadRecord([this](FmxRecordReader& r) {
                ReadControlPart(r);
                (void)r.Flags();
            });
        }
    }
    FixedControl(FmxControlList& list, int32_t width, int32_t height, FmxControl* parent = nullptr)
        : FmxControl(parent, list) {
        SetRecordSizes(false, width, width, width);
        SetRecordSizes(true, height, height, height);
    }
    ~FixedControl() override { GetWindow(false).Destroy(); }

    binding::UString GetClassName() const override { return u"FmxEditControl"; }
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kTest; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kTest || FmxControl::IsKindOf(tag); }
    gui::Window CreateWindow() override { return gui::Window::Create(gui::WindowKind::kChild, GetParentWindow(), 0); }
    bool IsChecked() const override { return checked; }
    void SetSizes(bool vertical, int32_t minimum, int32_t maximum, int32_t preferred) {
        SetRecordSizes(vertical, minimum, maximum, preferred);
        ClearSizeCaches();
    }

    bool checked = false;
};

// Every form test runs on the GUI offscreen, with the form creators and a
// fixed leaf under 403. They are registered anew for each suite (the newest
// wins): a suite run earlier in the program may have put others there.
class FormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        RegisterFormControlCreators();
        TwControlFactory::Register(403, &TwControlFactory::Creator<FixedControl>);
    }
};

// Tests of the real leaf controls: the edit control takes 403 back.
class LeafTest : public FormTest {
protected:
    static void SetUpTestSuite() {
        FormTest::SetUpTestSuite();
        TwControlFactory::Register(403, &TwControlFactory::Creator<FmxEditControl>);
    }
};

}  // namespace form_test
