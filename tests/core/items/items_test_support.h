// Small helpers shared by the stored class tests.
#pragma once

#include <string>
#include <vector>

#include "core/items/TwParticipant.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"

namespace items_test {

inline binding::UString U(const char16_t* text) { return binding::UString(text); }
using binding::Narrow;

// The property names of a class in handle order, joined by spaces.
inline std::string SchemaNames(const TwObjectClass* cls) {
    std::string names;
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
        if (h > 0) names += ' ';
        names += Narrow(cls->GetPropertyDescriptor(h)->GetName());
    }
    return names;
}

// A default instance of a class, made and freed through the class.
class DefaultInstance {
public:
    explicit DefaultInstance(const TwObjectClass* cls) : cls_(cls) { CreateValue(cls, nullptr, &value_); }
    ~DefaultInstance() { DeleteValue(cls_, value_); }
    DefaultInstance(const DefaultInstance&) = delete;
    DefaultInstance& operator=(const DefaultInstance&) = delete;
    TwObject& Object() const { return *cls_->ObjectFromValue(value_); }
    void* Value() const { return value_; }

private:
    const TwObjectClass* cls_;
    void* value_ = nullptr;
};

inline TwParticipant Participant(const char16_t* name, const char16_t* resourceUid, uint16_t state = 1,
                                 const char16_t* notes = u"") {
    TwParticipant p;
    p.Name = U(name);
    if (resourceUid != nullptr) p.ResourceUid.Set(U(resourceUid));
    p.State = state;
    p.Notes = U(notes);
    return p;
}

}  // namespace items_test
