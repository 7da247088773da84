// An ordered list of texts from a string-list record (type 500 unless the
// id gives another): a flags word, then with bit 0x0001 a text list. A
// damaged record gives an empty list.
#pragma once

#include <vector>

#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"

class FmxStringList {
public:
    static constexpr uint16_t kDefaultType = 500;

    explicit FmxStringList(const TwResId& id);

    const std::vector<binding::UString>& GetTexts() const { return texts_; }
    bool IsSound() const { return sound_; }

private:
    std::vector<binding::UString> texts_;
    bool sound_ = false;
};
