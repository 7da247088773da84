/*
 * Lets an orientation code, a format code and a size travel inside an any, and converts each to
 * and from one. Plain writer and reader functions give each type its wire form through
 * WordValueType. Each getter builds its description on first use, registers it once and then
 * returns that same pointer. The conversions hand this pointer to the any on the way in and ask
 * for it on the way out.
 */
#include "platform/objmodel/paper_types.h"

#include "platform/binding/immortal.h"
#include "platform/binding/marshal.h"
#include "platform/objmodel/word_value_type.h"

namespace objmodel {

namespace {

using binding::Any;
using binding::MarshalStream;
using binding::TypeDescription;

void WriteWord(MarshalStream& s, int32_t word) { s.WriteInt32(word); }
int32_t ReadWord(MarshalStream& s) { return s.ReadInt32(); }

void WriteSize(MarshalStream& s, Size size) {
    s.WriteInt32(size.width);
    s.WriteInt32(size.height);
}
// Takes the words in the order WriteSize puts them: 210 by 297 travels as 210, 297, and swapped
// reads would give 297 by 210.
Size ReadSize(MarshalStream& s) {
    Size size;
    size.width = s.ReadInt32();
    size.height = s.ReadInt32();
    return size;
}

// The size also shows its two words as members, for code that walks structs.
// (Inside the class, Size alone names the type description's Size().)
class SizeValueType final : public WordValueType<objmodel::Size> {
public:
    SizeValueType() : WordValueType(u"kelvarn.one.util.Size", WriteSize, ReadSize) {}

    uint32_t MemberCount() const noexcept override { return 2; }
    // For a size of 210 by 297, member 1 gives 297. An index past 1 clears out, so no earlier
    // value lingers in it.
    void GetMember(Any& out, const void* value, uint32_t member) const override {
        const auto& size = *static_cast<const objmodel::Size*>(value);
        if (member == 0)
            out.SetInt32(size.width);
        else if (member == 1)
            out.SetInt32(size.height);
        else
            out.Clear();
    }
    // Writes straight into the caller's Size; an index past 1 changes nothing.
    void SetMember(void* value, uint32_t member, const Any& in) const override {
        auto& size = *static_cast<objmodel::Size*>(value);
        if (member == 0) {
            (void)in.GetInt32(size.width);
        } else if (member == 1) {
            (void)in.GetInt32(size.height);
        }
    }
};

}  // namespace

// Never destroyed: the binding's registry keeps pointers to them for good.
const TypeDescription* PaperOrientationType() {
    static binding::detail::Immortal<const WordValueType<int32_t>> type(u"kelvarn.one.util.PaperOrientation",
                                                                        WriteWord, ReadWord);
    // A static initializer runs once even when threads arrive together, so the type is registered
    // a single time.
    static const TypeDescription* registered = Registered(type.get());
    return registered;
}

const TypeDescription* PaperFormatType() {
    static binding::detail::Immortal<const WordValueType<int32_t>> type(u"kelvarn.one.util.PaperFormat", WriteWord,
                                                                        ReadWord);
    static const TypeDescription* registered = Registered(type.get());
    return registered;
}

const TypeDescription* SizeType() {
    static binding::detail::Immortal<const SizeValueType> type;
    static const TypeDescription* registered = Registered(type.get());
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad = (PaperOrientationType(), PaperFormatType(), SizeType(), true);
}  // namespace

Any PaperOrientationToAny(int32_t orientation) { return Any(PaperOrientationType(), &orientation); }
Any PaperFormatToAny(int32_t format) { return Any(PaperFormatType(), &format); }
Any ToAny(const Size& size) { return Any(SizeType(), &size); }

// An any from PaperFormatToAny is refused although it also carries an int32_t, since Take asks by
// type description and not by C++ type.
bool PaperOrientationFromAny(const Any& any, int32_t& orientation) {
    return Take(any, PaperOrientationType(), orientation);
}
bool PaperFormatFromAny(const Any& any, int32_t& format) { return Take(any, PaperFormatType(), format); }
bool FromAny(const Any& any, Size& out) { return Take(any, SizeType(), out); }

}  // namespace objmodel
