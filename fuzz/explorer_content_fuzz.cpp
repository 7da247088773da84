// An explorer node's content properties from bytes: a failed read leaves
// the record as it was; what was read writes back and reads again.
#include "client/explorer/TwExplorerContentProperties.h"
#include "core/values/TwObjectStream.h"
#include "platform/tools/memory_stream.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GetTwExplorerContentPropertiesClass();
    TwExplorerContentProperties content;
    const TwObject::Ptr before = content.Clone();
    tools::MemoryStream in(data, static_cast<uint32_t>(size));
    if (!TwObjectStream::Read(content, in)) {
        if (!content.Equals(*before)) std::abort();
        return 0;
    }
    tools::MemoryStream out;
    TwObjectStream::Write(content, out);
    tools::MemoryStream again(out.GetData(), out.GetLength());
    TwExplorerContentProperties reread;
    if (!TwObjectStream::Read(reread, again) || !reread.Equals(content)) std::abort();
    return 0;
}
