/*
 * Turns a parsed message, or the reason it was refused, into one flat string of bytes, and reads
 * such a string back. AnswerMessage drives the writing side: it parses, encodes, and falls back to
 * a refusal when either step fails, so its caller gets an answer either way. DecodeReaderAnswer
 * drives the reading side through a cursor that keeps its first fault and then yields empty
 * values, so fields can be read in a row and checked together. Both sides depend on the same
 * order, widths and caps of the fields: a change to one needs its match in the other.
 */
#include "platform/mail/reader_answer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/mail/mail_system.h"
#include "platform/mail/mime.h"

namespace mail {

namespace {

// The array also holds a closing NUL, so its users pass the length 4 themselves.
constexpr char kMagic[] = "TWMR";
constexpr uint8_t kVersion = 1;
constexpr uint8_t kKindMessage = 0;
constexpr uint8_t kKindRefused = 1;
// The flags are single bits of one byte. A new one must also join kKnownFlags, or the decoder
// calls an answer that carries it malformed.
constexpr uint8_t kHasFrom = 1;
constexpr uint8_t kHasDate = 2;
constexpr uint8_t kSenderPathsCut = 4;
constexpr uint8_t kKnownFlags = kHasFrom | kHasDate | kSenderPathsCut;

// Lowest byte first: 258 in 4 bytes is written as 02 01 00 00. Bits beyond the given width are
// dropped, so the value must fit.
void PutNumber(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, std::string_view text) {
    PutNumber(out, text.size(), 4);
    out.append(text);
}

// Texts past their cap refuse the message, so a reader never lies by cutting.
bool PutCheckedText(std::string& out, std::string_view text, std::size_t cap, const char* what, std::string& why) {
    if (text.size() > cap) {
        why = std::string(what) + " is longer than " + std::to_string(cap) + " bytes";
        return false;
    }
    PutText(out, text);
    return true;
}

// Writes a part before its children, each child with its whole subtree, which is the order
// ReadPart takes them in. On false, out keeps what was written so far and is of no use as an
// answer.
bool PutPart(std::string& out, const MessagePart& part, std::string& why) {
    if (!PutCheckedText(out, part.contentType, kMaxAnswerType, "a content type", why)) return false;
    PutText(out, std::string_view(reinterpret_cast<const char*>(part.data.data()), part.data.size()));
    PutNumber(out, part.parts.size(), 4);
    for (const MessagePart& child : part.parts) {
        if (!PutPart(out, child, why)) return false;
    }
    return true;
}

// Reads an answer front to back; the first fault stops it and names itself.
class AnswerReader {
public:
    // Keeps a view, not a copy: the bytes must outlive the reader and the views that Bytes
    // returns.
    explicit AnswerReader(std::string_view bytes) : bytes_(bytes) {}

    bool Failed() const { return !fault_.empty(); }
    const std::string& Fault() const { return fault_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    // Takes at most 8 bytes. Each goes through uint8_t first, since a signed char of 0xFF would
    // otherwise widen to all ones and spoil the higher bytes. On a fault the position stays where
    // it was.
    uint64_t Number(int bytes) {
        if (Failed()) return 0;
        if (Left() < static_cast<std::size_t>(bytes)) return Fail("it ends inside a number"), 0;
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return value;
    }

    // The length is held against what is left and against the cap before anything is taken, so a
    // wrong length neither reads past the end nor leads to a large copy.
    std::string_view Bytes(std::size_t cap, const char* what) {
        const uint64_t size = Number(4);
        if (Failed()) return {};
        if (size > Left()) return Fail(std::string(what) + " runs past the end"), std::string_view();
        if (size > cap) return Fail(std::string(what) + " is longer than " + std::to_string(cap)), std::string_view();
        const std::string_view out = bytes_.substr(at_, size);
        at_ += size;
        return out;
    }

    std::string Text(std::size_t cap, const char* what) {
        const std::string_view text = Bytes(cap, what);
        if (text.find('\0') != std::string_view::npos) Fail(std::string(what) + " holds a NUL");
        return std::string(text);
    }

    // Later faults are mostly results of the first, so only the first is kept. Callers may
    // therefore report a fault without asking whether there is one already.
    void Fail(std::string fault) {
        if (fault_.empty()) fault_ = std::move(fault);
    }

private:
    // Cannot wrap: at_ moves only after a check that this many bytes are left.
    std::size_t Left() const { return bytes_.size() - at_; }

    std::string_view bytes_;
    std::size_t at_ = 0;
    std::string fault_;
};

// A part as a parsed message has it: within the depth and part caps.
void ReadPart(AnswerReader& in, int depth, int& budget, MessagePart& out) {
    // The budget is shared by the whole tree, not counted per level, and the body itself takes one
    // from it.
    if (--budget < 0) return in.Fail("it holds more than " + std::to_string(kMaxParts) + " parts");
    out.contentType = in.Text(kMaxAnswerType, "a content type");
    const std::string_view data = in.Bytes(kMaxMessageFileSize, "a part's data");
    out.data.assign(data.begin(), data.end());
    const uint64_t count = in.Number(4);
    // A part without children returns before the depth check, so one at kMaxDepth is accepted as
    // long as it is a leaf.
    if (in.Failed() || count == 0) return;
    if (depth >= kMaxDepth) return in.Fail("its parts nest deeper than " + std::to_string(kMaxDepth));
    // Each part takes at least a content type, a length and a count.
    if (count > static_cast<uint64_t>(budget)) return in.Fail("it holds more parts than it may");
    // The count was held against the budget first, so a wrong 4-byte count cannot ask for billions
    // of parts here.
    out.parts.resize(static_cast<std::size_t>(count));
    for (MessagePart& child : out.parts) {
        // Descendants draw on the same budget as the siblings still to come. With 3 left and 3
        // children, the first of which has a child of its own, the third child finds the budget
        // used up and fails.
        ReadPart(in, depth + 1, budget, child);
        if (in.Failed()) return;
    }
}

}  // namespace

std::string FrameLength(std::size_t length) {
    std::string out;
    PutNumber(out, length, static_cast<int>(kFrameLengthBytes));
    return out;
}

// The inverse of FrameLength: 00 01 00 00 gives 256.
std::size_t ReadFrameLength(const char* bytes) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < kFrameLengthBytes; ++i) {
        length |= static_cast<std::size_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    }
    return length;
}

bool EncodeReaderAnswer(const MaildirMessage& message, std::string& answer, std::string& why) {
    answer.assign(kMagic, 4);
    answer += static_cast<char>(kVersion);
    answer += static_cast<char>(kKindMessage);
    if (!PutCheckedText(answer, message.title, kMaxMessageFileSize, "the subject", why)) return false;
    // The flags go out before the optional fields, because they tell the decoder which of them
    // follow.
    uint8_t flags = 0;
    if (message.from) flags |= kHasFrom;
    if (message.dateCreated) flags |= kHasDate;
    if (message.senderPathsCut) flags |= kSenderPathsCut;
    answer += static_cast<char>(flags);
    if (message.from && !PutCheckedText(answer, *message.from, kMaxAnswerAddress, "the sender's address", why)) {
        return false;
    }
    // By way of int64_t a date before 1970 keeps its sign: -1 becomes eight bytes of 0xFF, and the
    // decoder turns them back into -1.
    if (message.dateCreated) PutNumber(answer, static_cast<uint64_t>(static_cast<int64_t>(*message.dateCreated)), 8);
    PutNumber(answer, message.senderPaths.size(), 4);
    for (const std::string& path : message.senderPaths) {
        if (!PutCheckedText(answer, path, kMaxAnswerAddress, "a sender path", why)) return false;
    }
    return PutPart(answer, message.body, why);
}

std::string EncodeReaderRefusal(std::string_view why) {
    std::string answer(kMagic, 4);
    answer += static_cast<char>(kVersion);
    answer += static_cast<char>(kKindRefused);
    std::string reason(why.substr(0, kMaxAnswerReason));
    // The decoder refuses a reason that holds a NUL, so each becomes a space.
    std::replace(reason.begin(), reason.end(), '\0', ' ');
    PutText(answer, reason);
    return answer;
}

std::string AnswerMessage(std::string_view bytes) {
    if (bytes.size() > kMaxMessageFileSize) return EncodeReaderRefusal("it is larger than a message may be");
    MaildirMessage message;
    std::string answer;
    std::string why;
    // Encoding runs only after a successful read. A partly written answer is dropped here in
    // favour of the refusal.
    if (!ReadWithGMime(bytes, message, why) || !EncodeReaderAnswer(message, answer, why)) {
        return EncodeReaderRefusal(why);
    }
    return answer;
}

AnswerKind DecodeReaderAnswer(std::string_view answer, MaildirMessage& out, std::string& why) {
    out = MaildirMessage();
    if (answer.size() > kMaxReaderAnswer) {
        why = "it is longer than " + std::to_string(kMaxReaderAnswer) + " bytes";
        return AnswerKind::kMalformed;
    }
    AnswerReader in(answer);
    // The size is tested first, so that the comparison and answer[4] stay inside the bytes: 4 of
    // magic, one version, one kind.
    if (answer.size() < 6 || std::memcmp(answer.data(), kMagic, 4) != 0 ||
        static_cast<uint8_t>(answer[4]) != kVersion) {
        why = "it does not start as an answer does";
        return AnswerKind::kMalformed;
    }
    (void)in.Number(4);
    (void)in.Number(1);
    // The two reads before this step over the magic and version already checked.
    const uint64_t kind = in.Number(1);
    AnswerKind result = AnswerKind::kMessage;
    if (kind == kKindRefused) {
        why = in.Text(kMaxAnswerReason, "the reason");
        if (!in.Failed() && why.empty()) in.Fail("the reason is empty");
        result = AnswerKind::kRefused;
    } else if (kind == kKindMessage) {
        out.title = in.Text(kMaxMessageFileSize, "the subject");
        const uint64_t flags = in.Number(1);
        if ((flags & ~static_cast<uint64_t>(kKnownFlags)) != 0) in.Fail("it has unknown flags");
        if ((flags & kHasFrom) != 0) {
            out.from = in.Text(kMaxAnswerAddress, "the sender's address");
            if (out.from->empty()) in.Fail("the sender's address is empty");
        }
        if ((flags & kHasDate) != 0) out.dateCreated = static_cast<std::time_t>(static_cast<int64_t>(in.Number(8)));
        out.senderPathsCut = (flags & kSenderPathsCut) != 0;
        const uint64_t paths = in.Number(4);
        // The fault set here also keeps the loop below from running.
        if (paths > kMaxSenderHeaders) in.Fail("it has more than " + std::to_string(kMaxSenderHeaders) + " sender paths");
        for (uint64_t i = 0; i < paths && !in.Failed(); ++i) {
            out.senderPaths.push_back(in.Text(kMaxAnswerAddress, "a sender path"));
        }
        int budget = kMaxParts;
        if (!in.Failed()) ReadPart(in, 0, budget, out.body);
    } else {
        in.Fail("its kind is unknown");
    }
    if (!in.Failed() && !in.AtEnd()) in.Fail("bytes follow its end");
    // One check covers the faults of every branch. It also clears out, so no half-read message
    // reaches the caller, and replaces a refusal's reason with the fault.
    if (in.Failed()) {
        why = in.Fault();
        out = MaildirMessage();
        return AnswerKind::kMalformed;
    }
    return result;
}

}  // namespace mail
