// Starts the process's format manager on FOLDER/format.cal, writes an object
// of a class made after the manager (so the manager records it, and exit
// destroys its descriptor before statics made earlier), and returns from
// main with the manager still in place. Exit codes: 0 done, 2 usage, 3 the
// manager is not usable, 4 the object was not written, 5 its class was not
// recorded; a crash at exit shows in the exit status.
#include <array>
#include <span>
#include <string>

#include "core/dataview/TwFormatManager.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"
#include "platform/tools/memory_stream.h"

namespace {

struct ExitPart : TwObject {
    static constexpr const char16_t* kClassName = u"TestExitPart";
    static constexpr uint32_t kClassVersion = 1;
    using ParentStruct = void;
    static TwObjectClass* StaticDescriptor() {
        static TwStructClass<ExitPart> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<ExitPart>> Properties() {
        static constexpr std::array rows{TwStructMember<&ExitPart::Name>(u"Name", &GetUStringType)};
        return rows;
    }
    TwObjectClass* GetClass() const override { return static_cast<TwObjectClass*>(TwStructType<ExitPart>()); }

    binding::UString Name{u"part"};
};

struct ExitRecord : TwContainerObject {
    static constexpr const char16_t* kClassName = u"TestExitRecord";
    static constexpr uint32_t kClassVersion = 2;
    using ParentStruct = TwContainerObject;
    static TwObjectClass* StaticDescriptor() {
        ExitPart::StaticDescriptor();  // made first, so it outlives this class
        static TwStructClass<ExitRecord> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<ExitRecord>> Properties() {
        static constexpr std::array rows{
            TwStructMember<&ExitRecord::Part>(u"Part", &TwStructType<ExitPart>),
            TwStructMember<&ExitRecord::Parts>(u"Parts", &TwStructSequenceType<ExitPart>),
        };
        return rows;
    }
    TwObjectClass* GetClass() const override { return static_cast<TwObjectClass*>(TwStructType<ExitRecord>()); }

    ExitPart Part;
    TwStructList<ExitPart> Parts;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string path = std::string(argv[1]) + "/format.cal";
    TwFormatManager* manager = CreateFormatManager(binding::UString::FromBytes(path, binding::UString::kCharsetUtf8));
    if (!manager->IsUsable()) return 3;
    ExitRecord record;
    record.Parts.Append();
    tools::MemoryStream out;
    if (!TwObjectStream::Write(record, out)) return 4;
    const TwObjectClass* cls = record.GetClass();
    if (manager->FindClassInfo(cls->GetName(), cls->GetVersion()) == nullptr) return 5;
    return 0;  // the manager stays for exit
}
