// Send queue files as a restart reads them back: parsing never crashes,
// and what parses formats to a file that parses back to the same message.
//
// Input: the bytes of a queue file.
#include "core/protocols/TwSendQueue.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TwCoreSendMessage message;
    std::string why;
    if (!TwSendQueue::Parse(bytes, message, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    // Values the item's class does not know are not written again, so the
    // second form is the fixed point.
    const std::string written = TwSendQueue::Format(message);
    if (written.empty()) return 0;
    TwCoreSendMessage back;
    if (!TwSendQueue::Parse(written, back, why) || back.Method != message.Method || back.Url != message.Url ||
        back.Container != message.Container || back.Uid != message.Uid || back.Attempts != message.Attempts ||
        back.Reason != message.Reason || TwSendQueue::Format(back) != written) {
        std::abort();
    }
    return 0;
}
