// The binding's marshal stream on a runtime request: every value is written
// where the request's parameters stand, in the runtime's tagged wire form;
// strings travel as UTF-8 in a byte sequence (never cut at 65,535 units);
// interface references travel as context ids (see remote_stub.h and
// remote_invoker.h). Reads are bounded by the runtime's readers.
#pragma once

#include "platform/binding/marshal.h"

struct RoxRequest;

namespace binding {

class RequestStream final : public MarshalStream {
public:
    explicit RequestStream(RoxRequest& request) : request_(request) {}

    void WriteBool(bool v) override;
    void WriteByte(uint8_t v) override;
    void WriteInt16(int16_t v) override;
    void WriteInt32(int32_t v) override;
    void WriteDouble(double v) override;
    void WriteString(const UString& v) override;
    void WriteCount(uint32_t v) override;
    void WriteInterface(const Reference<XInterface>& v, const TypeDescription* type) override;
    // As a byte sequence, like a string's UTF-8.
    void WriteBytes(const uint8_t* data, size_t n) override;

    bool ReadBool() override;
    uint8_t ReadByte() override;
    int16_t ReadInt16() override;
    int32_t ReadInt32() override;
    double ReadDouble() override;
    UString ReadString() override;
    uint32_t ReadCount() override;
    Reference<XInterface> ReadInterface(const TypeDescription* type) override;
    std::vector<uint8_t> ReadBytes() override;
    void ReadByteElements(uint8_t* out, uint32_t n) override;
    size_t Remaining() const override;

private:
    RoxRequest& request_;
};

}  // namespace binding
