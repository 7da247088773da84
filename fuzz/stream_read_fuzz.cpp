// Typed reads over arbitrary bytes, plain and keyed: never read past the data,
// and the values read write back (with the same key) to bytes that read again
// as the same values.
#include "platform/tools/memory_stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One value read: the kind its selector byte picks, and its bits.
struct Value {
    uint8_t selector = 0;
    uint64_t number = 0;
    std::string text;
    bool operator==(const Value&) const = default;
};

// Selector byte and value pairs until one cannot be read.
std::vector<Value> ReadAll(tools::Stream& in) {
    std::vector<Value> values;
    Value v;
    while (in.Good() && in.ReadByte(v.selector)) {
        bool ok = false;
        switch (v.selector % 5) {
            case 0: {
                int16_t n = 0;
                ok = in.ReadInt16(n);
                v.number = static_cast<uint16_t>(n);
                break;
            }
            case 1: {
                uint32_t n = 0;
                ok = in.ReadUInt32(n);
                v.number = n;
                break;
            }
            case 2: {
                double d = 0;
                ok = in.ReadDouble(d);
                std::memcpy(&v.number, &d, sizeof d);
                break;
            }
            case 3: ok = in.ReadString(v.text); break;
            default: ok = in.ReadLine(v.text); break;
        }
        if (!ok) break;
        values.push_back(v);
    }
    return values;
}

void WriteAll(tools::Stream& out, const std::vector<Value>& values) {
    for (const Value& v : values) {
        out.WriteByte(v.selector);
        switch (v.selector % 5) {
            case 0: out.WriteInt16(static_cast<int16_t>(v.number)); break;
            case 1: out.WriteUInt32(static_cast<uint32_t>(v.number)); break;
            case 2: {
                double d;
                std::memcpy(&d, &v.number, sizeof d);
                out.WriteDouble(d);
                break;
            }
            case 3: out.WriteString(v.text); break;
            default:
                // A last line without LF keeps a CR at its end; CR LF after
                // it gives back exactly that line.
                out.WriteBytes(v.text.data(), static_cast<uint32_t>(v.text.size()));
                out.WriteBytes("\r\n", 2);
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* key : {"", "fuzz"}) {
        tools::MemoryStream in(data, static_cast<uint32_t>(size));
        in.SetKey(key);
        const std::vector<Value> values = ReadAll(in);

        tools::MemoryStream out;
        out.SetKey(key);
        WriteAll(out, values);
        if (!out.Good()) std::abort();
        tools::MemoryStream again(out.GetData(), out.GetLength());
        again.SetKey(key);
        if (ReadAll(again) != values || again.Remaining() != 0) std::abort();
    }
    return 0;
}
