/*
 * Turns each question about a daemon into one message to the manager and unpacks the answer. A
 * method builds a message of the wanted type, puts in the daemon's name and any argument, and
 * hands it to Call, which folds transport failures, mismatched replies and the manager's own
 * verdict into one result code. Nothing but the pipe name is kept between calls, so an answer
 * holds for the moment of its request only. OpenPropertySection leaves the pipe aside and goes to
 * the daemon profile with a mutex shared by the whole process.
 */
#include "daemons/skeleton/DaemonRegistry.h"

#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonProfileOps.h"
#include "platform/osl/mutex.h"

#include <cstring>

namespace {

// This process's lock over the profile it shares with the manager.
osl::Mutex& ProfileMutex() {
    // A function-local static is built once, at first use, even when several threads arrive
    // together, and all registries of the process share it.
    static osl::Mutex mutex;
    return mutex;
}

}  // namespace

DaemonRegistry::DaemonRegistry(std::string shortName) : shortName_(std::move(shortName)) {}

uint32_t DaemonRegistry::Call(DaemonMessage& request, std::unique_ptr<DaemonMessage>& reply) const {
    const uint32_t sent = DaemonClient::Call(request, reply, shortName_);
    if (sent != kResultDone) return sent;
    // Checked before any method looks into the reply: past this point a done result means that
    // reply is set and answers this type of message.
    if (reply == nullptr || reply->type != request.type) return kResultMalformed;
    return reply->result;
}

uint32_t DaemonRegistry::Count(uint32_t& count) const {
    auto request = NewDaemonMessage(kMessageCount);
    std::unique_ptr<DaemonMessage> reply;
    const uint32_t result = Call(*request, reply);
    // The reply is read only on a done result, since it may be null on a failure; the count then
    // becomes 0.
    count = result == kResultDone ? reply->arg : 0;
    return result;
}

uint32_t DaemonRegistry::GetName(uint32_t index, std::string& name) const {
    auto request = NewDaemonMessage(kMessageNameByIndex);
    request->arg = index;
    std::unique_ptr<DaemonMessage> reply;
    const uint32_t result = Call(*request, reply);
    name = result == kResultDone ? std::string(reply->GetName()) : std::string();
    return result;
}

uint32_t DaemonRegistry::GetDisplayName(std::string_view name, std::string& displayName) const {
    // Cleared first, so a failure on any path below leaves an empty name rather than the caller's
    // old text.
    displayName.clear();
    auto request = NewDaemonMessage(kMessageReadRecord);
    if (!request->SetName(name)) return kResultMalformed;
    std::unique_ptr<DaemonMessage> reply;
    const uint32_t result = Call(*request, reply);
    if (result == kResultDone) {
        if (reply->record == nullptr) return kResultMalformed;
        const char* text = reply->record->displayName;
        // The length is bounded by the field's size because a name that fills the field has no
        // terminating zero; a shorter one ends at its zero.
        displayName.assign(text, ::strnlen(text, sizeof reply->record->displayName));
    }
    return result;
}

uint32_t DaemonRegistry::GetState(std::string_view name, uint32_t& state) const {
    auto request = NewDaemonMessage(kMessageQueryState);
    if (!request->SetName(name)) return kResultMalformed;
    std::unique_ptr<DaemonMessage> reply;
    const uint32_t result = Call(*request, reply);
    // When the call fails, the state reads as stopped, so only the result tells a stopped daemon
    // from one that could not be asked.
    state = result == kResultDone ? reply->arg : kStateStopped;
    return result;
}

uint32_t DaemonRegistry::GetRecord(std::string_view name, DaemonRecord& record) const {
    auto request = NewDaemonMessage(kMessageReadRecord);
    if (!request->SetName(name)) return kResultMalformed;
    std::unique_ptr<DaemonMessage> reply;
    const uint32_t result = Call(*request, reply);
    // Copied out because the reply, and the record with it, ends with this method. A failed call
    // leaves the caller's record as it was.
    if (result == kResultDone && reply->record != nullptr) record = *reply->record;
    return result;
}

uint32_t DaemonRegistry::Control(std::string_view name, uint32_t command) const {
    auto request = NewDaemonMessage(kMessageControl);
    if (!request->SetName(name)) return kResultMalformed;
    request->arg = command;
    std::unique_ptr<DaemonMessage> reply;
    return Call(*request, reply);
}

std::unique_ptr<DaemonPropertySection> DaemonRegistry::OpenPropertySection(std::string_view name) const {
    // The order matters: the profile is opened first, and the daemon is looked up only if that
    // worked.
    if (!OpenDaemonProfile(ProfileMutex()) || !GetDaemonProfileOps().DaemonExists(name)) return nullptr;
    return std::make_unique<DaemonPropertySection>(std::string(name));
}

uint32_t DaemonRegistry::PropertyCount(std::string_view name) const {
    auto request = NewDaemonMessage(kMessagePropertyCount);
    if (!request->SetName(name)) return 0;
    std::unique_ptr<DaemonMessage> reply;
    return Call(*request, reply) == kResultDone ? reply->arg : 0;
}

std::vector<DaemonPropertyValue> DaemonRegistry::GetProperties(std::string_view name, uint32_t capacity) const {
    std::vector<DaemonPropertyValue> values;
    auto request = NewDaemonMessage(kMessageGetProperties);
    if (!request->SetName(name)) return values;
    request->arg = capacity;
    std::unique_ptr<DaemonMessage> reply;
    // The capacity is checked again on the reply. With capacity 4 and 5 properties delivered, the
    // caller gets an empty list, not the first 4.
    if (Call(*request, reply) != kResultDone || reply->properties.size() > capacity) return values;
    for (const DaemonProperty& property : reply->properties) {
        values.push_back(DaemonPropertyValue::FromProperty(property));
    }
    return values;
}

bool DaemonRegistry::HandleRequest(std::string_view name, const std::vector<DaemonPropertyValue>& values,
                                   uint32_t& code, std::string& message) const {
    code = 0;
    message.clear();
    auto request = NewDaemonMessage(kMessagePropertyRequest);
    if (!request->SetName(name)) return false;
    request->properties.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // One property that cannot be converted gives up the whole request before anything is
        // sent; code stays 0 and message empty.
        if (!values[i].ToProperty(request->properties[i])) return false;
    }
    std::unique_ptr<DaemonMessage> reply;
    const uint32_t result = Call(*request, reply);
    // Taken whatever the result is, because a refusal carries its code and message too. The type
    // is compared again since Call also fails on a reply of another type, whose fields mean
    // something else.
    if (reply != nullptr && reply->type == kMessagePropertyRequest) {
        code = reply->data2;
        message = reply->data3Text;
    }
    return result == kResultDone;
}
