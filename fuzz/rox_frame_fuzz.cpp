// Framing from a peer: any bytes, read as messages until the stream ends or
// is refused, never crash, never read past what came and never allocate
// more than the message limit.
//
// Input: the bytes a connection receives after its handshake.
#include "rox/RoxFramer.h"
#include "rox/RoxLimits.h"
#include "rox/RoxStream.h"

#include "platform/tools/diagnostics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The received bytes, handed out in order; writes go nowhere.
class BytesStream : public RoxStream {
public:
    BytesStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    std::string GetLocalUrl() const override { return {}; }
    std::string GetPeerUrl() const override { return {}; }
    size_t Read(void* buffer, size_t n, int) override {
        const size_t take = std::min(n, size_ - at_);
        if (take != 0) std::memcpy(buffer, data_ + at_, take);
        at_ += take;
        return take;
    }
    size_t Write(const void*, size_t n) override { return n; }

protected:
    void CloseObject() override {}

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        tools::SetDiagnosticSink([](tools::DiagnosticLevel, std::string_view, std::string_view) {});
        RoxLimits::SetMessageBytes(1 << 20);
        return true;
    }();
    (void)quiet;
    BytesStream stream(data, size);
    RoxFramer framer(stream);
    RoxMessage message;
    while (framer.Receive(message) == 0) {
        if (message.streams.size() > size) std::abort();
    }
    return 0;
}
