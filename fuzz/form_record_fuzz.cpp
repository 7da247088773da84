// Form records from arbitrary bytes: the root record and everything it
// embeds is read or refused whole, never read outside the bytes. The
// bytes are a record as the compiler writes it: header {0, type, size},
// then the parts; the root's type picks the control class.
#include <cstdint>
#include <memory>
#include <span>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/FmxRecordReader.h"
#include "client/forms/FmxStringList.h"
#include "client/forms/TwControlFactory.h"
#include "platform/gui/test_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        gui::test::Enable();  // offscreen, fixed font: form units convert alike everywhere
        RegisterFormControlCreators();
        return true;
    }();
    (void)ready;
    const FmxRecordReader::BytesScope scope(std::span<const uint8_t>(data, size));
    TwResId id(0);
    id.resource = data;
    id.manager = nullptr;
    id.type = size >= 4 ? static_cast<uint16_t>(data[2] | (data[3] << 8)) : TwResId::kTypeNotGiven;
    FmxControlList list;
    std::unique_ptr<FmxControl> root = TwControlFactory::Create(nullptr, list, nullptr, id);
    if (root != nullptr) {
        for (bool vertical : {false, true}) {
            (void)root->GetPrefSize(vertical);
            (void)root->GetMinSize(vertical);
            (void)root->GetMaxSize(vertical);
            root->SetPosSize(vertical, 0, 300);
        }
        (void)root->GetHelpPath();
    }
    id.type = TwResId::kTypeNotGiven;
    const FmxStringList strings(id);
    (void)strings.GetTexts().size();
    return 0;
}
