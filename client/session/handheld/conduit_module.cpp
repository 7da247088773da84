// The handheld conduit library's stand-in: the conduit, its settings, and
// the listening entry points for hosts without the socket library.
//
// The settings entry keeps a copy of the record it was given and answers
// with the sync-type code its test side set (none set: the code stays as
// given). That state lives as long as the library stays loaded, so a test
// that holds the library sees what a caller's load and unload left.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "client/session/handheld/handheld_link.h"

namespace {

constexpr size_t kConfigureRecordSize = 518;
constexpr size_t kSyncTypeByte = 517;

struct ConfigureState {
    std::mutex lock;
    uint8_t record[kConfigureRecordSize] = {};  // guarded by lock
    bool given = false;                          // guarded by lock
    int32_t answer = -1;                         // guarded by lock; -1 keeps the code
};

ConfigureState& State() {
    static ConfigureState state;
    return state;
}

}  // namespace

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

__attribute__((visibility("default"))) void ConfigureConduit(void* record) {
    if (record == nullptr) return;
    ConfigureState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    std::memcpy(state.record, record, kConfigureRecordSize);
    state.given = true;
    if (state.answer >= 0) static_cast<uint8_t*>(record)[kSyncTypeByte] = static_cast<uint8_t>(state.answer);
}

// The test side: the code the next settings answer (-1 keeps it), and the
// last record given (false when none was since the answer was set).
__attribute__((visibility("default"))) void ConduitTestSetAnswer(int32_t code) {
    ConfigureState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.answer = code;
    state.given = false;
    std::memset(state.record, 0, sizeof state.record);
}
__attribute__((visibility("default"))) bool ConduitTestGetRecord(void* out) {
    ConfigureState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.given) std::memcpy(out, state.record, kConfigureRecordSize);
    return state.given;
}

}  // extern "C"
