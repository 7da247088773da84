// A struct type for the tests whose values own heap memory (a string and a
// sequence) and whose type counts every operation the binding calls, so a
// test can tell a copy made through the type from one made any other way.
#pragma once

#include "platform/binding/record_type.h"
#include "platform/binding/sequence.h"

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace bindingtest {

struct Appointment {
    binding::UString title;
    binding::Sequence slots{binding::Int32Type()};
    int32_t id = 0;
};

struct OpCounts {
    int defaults = 0;
    int copies = 0;
    int assigns = 0;
    int destroys = 0;
    int Live() const { return defaults + copies - destroys; }
};

inline constexpr std::array<binding::MemberAccess<Appointment>, 3> kAppointmentMembers{
    binding::Member<&Appointment::title>(), binding::Member<&Appointment::slots>(),
    binding::Member<&Appointment::id>()};

class AppointmentType : public binding::RecordTypeDescription<Appointment, 3> {
public:
    explicit AppointmentType(const char16_t* name = u"test.Appointment")
        : RecordTypeDescription(name, kAppointmentMembers) {}

    void Construct(void* memory, const void* source) const override {
        if (source && copiesLeft_ == 0) throw std::runtime_error("copy refused");
        if (source && copiesLeft_ > 0) --copiesLeft_;
        RecordTypeDescription::Construct(memory, source);
        ++(source ? counts.copies : counts.defaults);
    }
    void Destroy(void* value) const noexcept override {
        RecordTypeDescription::Destroy(value);
        ++counts.destroys;
    }
    void Assign(void* target, const void* source) const override {
        RecordTypeDescription::Assign(target, source);
        ++counts.assigns;
    }

    // The next n copies succeed, the one after throws; negative: no limit.
    void FailAfterCopies(int n) const { copiesLeft_ = n; }

    mutable OpCounts counts;

private:
    mutable int copiesLeft_ = -1;
};

inline Appointment MakeAppointment(const char16_t* title, std::initializer_list<int32_t> slots, int32_t id) {
    Appointment a;
    a.title = title;
    a.slots.Resize(slots.size());
    size_t i = 0;
    for (int32_t s : slots) a.slots.Element<int32_t>(i++) = s;
    a.id = id;
    return a;
}

inline std::vector<int32_t> Slots(const Appointment& a) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < a.slots.Length(); ++i) out.push_back(a.slots.Element<int32_t>(i));
    return out;
}

}  // namespace bindingtest
