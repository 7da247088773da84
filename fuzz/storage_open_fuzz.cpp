// A storage file of arbitrary bytes: opening it either fails with a code or
// gives a storage whose elements can be walked and read.
#include "platform/tools/storage.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/tw-fuzz-storage-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    {
        tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
        if (storage->Open(path, tools::kStorageRead, 1024) == tools::kStorageOk) {
            std::vector<tools::StorageElement> elements;
            // A damaged file may fail the listing, but then lists nothing.
            if (storage->GetElements(elements) != tools::kStorageOk && !elements.empty()) std::abort();
            for (const auto& e : elements) {
                tools::Ref<tools::StorageStream> stream;
                if (storage->OpenStream(e.name, tools::kStorageRead, stream) == tools::kStorageOk) {
                    uint8_t buf[64];
                    while (stream->ReadBytes(buf, sizeof buf) == sizeof buf) {}
                }
            }
        }
    }
    unlink(path);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) unlink((std::string(path) + suffix).c_str());
    return 0;
}
