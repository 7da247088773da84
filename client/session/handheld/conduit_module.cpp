// The handheld conduit library's stand-in: the conduit, and the listening
// entry points for hosts without the socket library.
#include <cstdint>

#include "client/session/handheld/handheld_link.h"

extern "C" {

__attribute__((visibility("default"))) int32_t OpenConduit(int32_t (*progress)(int32_t), void* record) {
    return handheld::RunConduit(progress, record);
}
__attribute__((visibility("default"))) int32_t SyncStartListening(const char* port, const char* rate) {
    return handheld::StartListening(port, rate);
}
__attribute__((visibility("default"))) void SyncReadUserID(void* record) { handheld::ReadUserId(record); }
__attribute__((visibility("default"))) void SyncWriteUserID(void* record) { handheld::WriteUserId(record); }
__attribute__((visibility("default"))) void SyncEndListening() { handheld::EndListening(); }

}  // extern "C"
