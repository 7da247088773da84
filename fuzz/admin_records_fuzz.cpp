// What a client or the daemon reads from its peer in the administration
// daemon's package: a scrambled password, and the records and sequences of
// its methods. Nothing crashes or allocates beyond what the bytes hold;
// what reads writes out and reads back the same, and a decoded password
// scrambles back to a form that decodes to it again.
//
// Input: a kind byte (0 scrambled text, 1 property, 2 verification result,
// 3 sequence of daemons, 4 sequence of properties), then the bytes.
#include "daemons/qadmind/AdminInterfaces.h"
#include "daemons/qadmind/AdminTypes.h"
#include "daemons/qadmind/PasswordScrambler.h"
#include "rox/ORoxException.h"
#include "rox/RoxRequest.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::string_view kKey = "12345678";

void CheckScrambled(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> plain = PasswordScrambler::Decrypt(text, kKey);
    if (!plain) return;
    if (plain->find('\0') != std::string::npos) std::abort();
    const std::optional<std::string> again = PasswordScrambler::Encrypt(*plain, kKey);
    if (!again || PasswordScrambler::Decrypt(*again, kKey) != plain) std::abort();
}

// Reads one value of type from the bytes. What reads writes out, and that
// form reads back to a value that writes the same bytes again (a string
// unit's high byte is not kept, so the first form may differ from the input).
bool ReadValue(const RoxTypeInfo* type, void* cell, const uint8_t* data, size_t size) {
    const RoxTypeInfo* element = type->typeCode == kRoxSequence ? type->elementType : type;
    const RoxParamDesc read[] = {{type->typeCode, RoxRequest::kOut, element->marshalFunction}};
    void* values[] = {cell};
    RoxRequest reader;
    reader.parameterStream = RoxMarshalStream::FromBytes(data, static_cast<uint32_t>(size));
    reader.parameterStream.SetPosition(0);
    if (ROX_unmarshal(&reader, values, read, 1)) return true;
    try {
        ROX_handleException(1);
    } catch (const ORoxException&) {
    }
    return false;
}

std::vector<uint8_t> WriteValue(const RoxTypeInfo* type, void* cell) {
    const RoxTypeInfo* element = type->typeCode == kRoxSequence ? type->elementType : type;
    const RoxParamDesc write[] = {{type->typeCode, RoxRequest::kIn, element->marshalFunction}};
    void* values[] = {cell};
    RoxRequest writer;
    if (!ROX_marshal(&writer, values, write, 1)) std::abort();
    const uint8_t* bytes = writer.parameterStream.GetData();
    return std::vector<uint8_t>(bytes, bytes + writer.parameterStream.GetLength());
}

void CheckValue(const RoxTypeInfo* type, const uint8_t* data, size_t size) {
    auto first = std::make_unique<std::max_align_t[]>(4);
    auto second = std::make_unique<std::max_align_t[]>(4);
    type->initFunction(first.get(), nullptr, 1, type);
    type->initFunction(second.get(), nullptr, 1, type);
    if (ReadValue(type, first.get(), data, size)) {
        const std::vector<uint8_t> written = WriteValue(type, first.get());
        if (written.size() > size || !ReadValue(type, second.get(), written.data(), written.size()) ||
            WriteValue(type, second.get()) != written) {
            std::abort();
        }
    }
    type->initFunction(second.get(), nullptr, 0, type);
    type->initFunction(first.get(), nullptr, 0, type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    admin::RegisterAdminInterfaces();
    const uint8_t kind = data[0];
    ++data;
    --size;
    switch (kind % 5) {
        case 0: CheckScrambled(data, size); break;
        case 1: CheckValue(admin::PropertyType(), data, size); break;
        case 2: CheckValue(admin::ResultOfVerificationType(), data, size); break;
        case 3: CheckValue(admin::SeqOfDaemonsType(), data, size); break;
        case 4: CheckValue(admin::SeqOfPropertiesType(), data, size); break;
    }
    return 0;
}
