/*
 * Turns send messages into bytes and back, and keeps each as a file in one folder that two
 * DurableFolder members share, told apart by the suffix of the file name. Write and WriteHeld both
 * run Format and then place the bytes under a new name; Confirm later renames a held file so that
 * it counts as queued. Reading back goes through one routine that reports how far it got: Parse
 * accepts only a whole file, ParseDamaged also one whose values are cut. The objects hold no
 * message state of their own, so what is queued is what the folder lists.
 */
#include "core/protocols/TwSendQueue.h"

#include <cstring>

#include "core/protocols/MapValuesToItemClass.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyValue.h"
#include "platform/tools/memory_stream.h"

namespace {

// The array has no terminating zero, so sizeof kMagic is exactly the 8 bytes written and compared.
constexpr char kMagic[8] = {'T', 'W', 'S', 'E', 'N', 'D', 'Q', '1'};
// Writer and reader both set this on their stream before any value passes through. The number
// itself is not stored in the file, so after a change files already queued would be read under the
// new one.
constexpr uint32_t kValueFormat = 5170;

bool WriteText(tools::Stream& out, const binding::UString& text) {
    const std::string bytes = binding::Narrow(text);
    // The length is stored as a u16 and counts bytes, not characters: 40000 characters of two
    // bytes each make 80000 bytes and are refused.
    if (bytes.size() > UINT16_MAX) return false;
    out.WriteString(bytes);
    return out.Good();
}

bool ReadText(tools::Stream& in, binding::UString& text) {
    std::string bytes;
    if (!in.ReadString(bytes)) return false;
    text = binding::Wide(bytes);
    return true;
}

}  // namespace

std::string TwSendQueue::Format(const TwCoreSendMessage& message) {
    TwPropertyValueList typed;
    // Values is dereferenced unchecked, so a message must carry a sequence, even if an empty one.
    MapValuesToItemClass(*message.Values, message.Container, typed);
    // The reader refuses the same count, so no file is made that Parse would turn down for it:
    // 1024 values pass, 1025 do not.
    if (typed.Count() > kMaxValues) return {};
    tools::MemoryStream out;
    out.SetVersion(kValueFormat);
    out.SetSizeLimit(kMaxFileSize);
    out.WriteBytes(kMagic, sizeof kMagic);
    out.WriteUInt16(message.Method);
    if (!WriteText(out, message.Url) || !WriteText(out, message.Container) || !WriteText(out, message.Uid)) return {};
    out.WriteUInt32(message.Attempts);
    if (!WriteText(out, message.Reason)) return {};
    out.WriteUInt16(typed.Count());
    // The typed list runs backwards (MapValuesToItemClass): the file keeps
    // the values in the order they were posted.
    for (uint16_t i = typed.Count(); i-- > 0;) {
        // The loop's test lowers i before the body runs, so three values are visited as 2, 1, 0
        // and an empty list not at all.
        const TwPropertyValue* entry = TwStructAt<TwPropertyValue>(typed, i);
        if (entry == nullptr || !WriteText(out, entry->PropertyName)) return {};
        GetAnyType()->Write(&entry->Value, out);
    }
    // The loop does not look at how writing a value went; a failure there shows only in the
    // stream's state here.
    if (!out.Good()) return {};
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
}

namespace {

// How far a queue file reads.
enum class Reached { kNothing, kHeader, kWhole };

// Reads bytes into message as far as they go: the header (method, URL,
// container, uid), then the attempts and the last failure, then each value;
// why says what stopped it short of the whole.
Reached ReadAsFarAsItGoes(std::string_view bytes, TwCoreSendMessage& message, std::string& why) {
    if (bytes.size() > TwSendQueue::kMaxFileSize) {
        why = "the queue file is too large";
        return Reached::kNothing;
    }
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a send queue file";
        return Reached::kNothing;
    }
    // The size check above keeps the length far below 4 GiB, so the cast to 32 bits loses nothing.
    tools::MemoryStream in(bytes.data() + sizeof kMagic, static_cast<uint32_t>(bytes.size() - sizeof kMagic));
    in.SetVersion(kValueFormat);
    if (!in.ReadUInt16(message.Method) || !ReadText(in, message.Url) || !ReadText(in, message.Container) ||
        !ReadText(in, message.Uid)) {
        why = "the queue file's header is cut";
        return Reached::kNothing;
    }
    TwPropertyValueList typed;
    // What was read of the values goes with the message however it ends.
    const auto reached = [&](Reached how) {
        // typed is captured by reference, so this converts what has been appended by the time of
        // the call: a file cut inside its third value yields two.
        binding::Sequence values;
        PropertyValuesToRox(typed, values);
        message.Values = std::make_shared<const binding::Sequence>(std::move(values));
        return how;
    };
    uint16_t count = 0;
    // The operands run in the file's order and stop at the first failure, so a file cut inside the
    // last failure's text still hands over its attempts.
    if (!in.ReadUInt32(message.Attempts) || !ReadText(in, message.Reason) || !in.ReadUInt16(count)) {
        why = "the queue file's header is cut";
        return reached(Reached::kHeader);
    }
    if (count > TwSendQueue::kMaxValues) {
        why = "the queue file holds " + std::to_string(count) + " values, more than " +
              std::to_string(TwSendQueue::kMaxValues);
        return reached(Reached::kHeader);
    }
    for (uint16_t i = 0; i < count; ++i) {
        binding::UString name;
        TwValueHolder value;
        if (!ReadText(in, name)) {
            why = "the queue file's values are cut";
            return reached(Reached::kHeader);
        }
        GetAnyType()->Read(&value, in);
        if (!in.Good()) {
            why = "value " + binding::Narrow(name) + " of the queue file cannot be read";
            return reached(Reached::kHeader);
        }
        // Appended only after name and value have both been read, so a half-read value never
        // reaches the message.
        TwPropertyValue* entry = typed.Append();
        if (entry == nullptr) {
            why = "the queue file holds too many values";
            return reached(Reached::kHeader);
        }
        entry->PropertyName = name;
        entry->Value = value;
    }
    // Here every value has been read, so ParseDamaged still gets them all although Parse refuses
    // the file.
    if (in.Remaining() != 0) {
        why = "the queue file has bytes after its values";
        return reached(Reached::kHeader);
    }
    return reached(Reached::kWhole);
}

}  // namespace

bool TwSendQueue::Parse(std::string_view bytes, TwCoreSendMessage& out, std::string& why) {
    // The reader fills fields even when it fails; the local keeps them away from out. On success
    // out is replaced whole, which is why Read sets File only after parsing.
    TwCoreSendMessage message;
    if (ReadAsFarAsItGoes(bytes, message, why) != Reached::kWhole) return false;
    out = std::move(message);
    return true;
}

bool TwSendQueue::ParseDamaged(std::string_view bytes, TwCoreSendMessage& out) {
    TwCoreSendMessage message;
    std::string why;
    if (ReadAsFarAsItGoes(bytes, message, why) == Reached::kNothing) return false;
    out = std::move(message);
    return true;
}

// files_ copies folder and held_ then moves it. This relies on files_ being declared first, since
// members are initialised in declaration order.
TwSendQueue::TwSendQueue(std::string folder)
    : files_(folder, "send queue folder", "queue file", kQueuedSuffix),
      held_(std::move(folder), "send queue folder", "held queue file", kHeldSuffix) {}

bool TwSendQueue::IsHeldName(std::string_view name) { return name.ends_with(kHeldSuffix); }

const tools::DurableFolder& TwSendQueue::FolderOf(std::string_view name) const {
    return IsHeldName(name) ? held_ : files_;
}

bool TwSendQueue::Prepare(std::string& why) const { return files_.Prepare(why); }

namespace {

bool WriteNew(const tools::DurableFolder& folder, const TwCoreSendMessage& message, std::string& name,
              std::string& why) {
    const std::string bytes = TwSendQueue::Format(message);
    // Empty can only mean failure, as a formatted message has at least the magic bytes.
    if (bytes.empty()) {
        why = "the message cannot be queued (too large, or a value without a stored form)";
        return false;
    }
    const std::string finalName = folder.NewName();
    if (!folder.Place(finalName, bytes, false, why)) return false;
    name = finalName;
    return true;
}

}  // namespace

bool TwSendQueue::Write(const TwCoreSendMessage& message, std::string& name, std::string& why) const {
    return WriteNew(files_, message, name, why);
}

bool TwSendQueue::WriteHeld(const TwCoreSendMessage& message, std::string& name, std::string& why) const {
    return WriteNew(held_, message, name, why);
}

bool TwSendQueue::Confirm(const std::string& held, std::string& queued, std::string& why) const {
    // Must come before the substr below, which relies on the suffix being there; for a shorter
    // name the unsigned subtraction would wrap.
    if (!held_.IsName(held)) {
        why = "not a held queue file name";
        return false;
    }
    // Only the suffix changes, "N.held" to "N.msg", so the file keeps its place in the posting
    // order.
    const std::string name = held.substr(0, held.size() - std::strlen(kHeldSuffix)) + kQueuedSuffix;
    if (!held_.MoveInto(held, files_, name, why)) return false;
    queued = name;
    return true;
}

bool TwSendQueue::Discard(const std::string& held, std::string& why) const { return held_.Unlink(held, why); }

std::vector<std::string> TwSendQueue::ListHeld() const { return held_.List(); }

bool TwSendQueue::Rewrite(const std::string& name, const TwCoreSendMessage& message, std::string& why) const {
    if (!files_.IsName(name)) {
        why = "not a queue file name";
        return false;
    }
    // Formatted before the folder is touched, so a message that cannot be written leaves the old
    // file as it was.
    const std::string bytes = Format(message);
    if (bytes.empty()) {
        why = "the message cannot be queued (too large, or a value without a stored form)";
        return false;
    }
    return files_.Place(name, bytes, true, why);
}

std::vector<std::string> TwSendQueue::List() const { return files_.List(); }

bool TwSendQueue::Read(const std::string& name, TwCoreSendMessage& out, std::string& why) const {
    std::string bytes;
    if (!FolderOf(name).Read(name, kMaxFileSize, bytes, why)) return false;
    if (!Parse(bytes, out, why)) {
        why = "the queue file " + name + ": " + why;
        return false;
    }
    out.File = name;
    return true;
}

bool TwSendQueue::ReadDamaged(const std::string& name, TwCoreSendMessage& out) const {
    std::string bytes, why;
    if (!files_.Read(name, kMaxFileSize, bytes, why) || !ParseDamaged(bytes, out)) return false;
    out.File = name;
    return true;
}

bool TwSendQueue::Remove(const std::string& name, std::string& why) const {
    // A delivered message must not come back after a crash.
    return files_.Unlink(name, why) && files_.SyncFolder(why);
}

bool TwSendQueue::MoveToFailed(const std::string& name, const std::string& reason, std::string& why) const {
    return FolderOf(name).MoveToFailed(name, reason, why);
}
