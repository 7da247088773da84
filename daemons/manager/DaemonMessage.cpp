/*
 * Turns daemon messages into bytes and back. One table gives, per type and direction, the fields
 * that follow the common head of name, done, type and result; encoder and decoder walk the same
 * table, so the two agree on the order. Both ways enforce limits on texts and counts, and a
 * refusal at any field ends the work with kResultMalformed. The fixed header with magic, version
 * and payload length is coded apart from the payload, as its length is known only once the payload
 * is complete.
 */
#include "daemons/manager/DaemonMessage.h"

#include <array>
#include <cstring>

namespace {

// What follows the result, per type and direction.
enum class Field : uint8_t {
    // Must stay the first value, 0: the table's unused slots are zero-initialised and have to come
    // out as kNone.
    kNone,
    kArg,           // a number
    kRecord,        // the message's record
    kProperties,    // arg (the count), then the property array
    kNames,         // a name list
    kArgText,
    kData1Text,
    kData2Text,
    kData3Text,
    kData2,         // a number
};

// Up to three fields each way, coded in array order; an unused slot reads and writes nothing.
struct FieldsOfType {
    std::array<Field, 3> request;
    std::array<Field, 3> reply;
};

using F = Field;
// Indexed by the message type, so the rows must stay in type order. A row left out at the end
// still compiles and stands for a type without fields. Type 16, for example, sends argText,
// data1Text and data3Text, and its reply carries data2Text.
constexpr std::array<FieldsOfType, kLastMessageType + 1> kFields{{
    /* 0 shut down */ {{}, {}},
    /* 1 drop */ {{}, {}},
    /* 2 ping */ {{}, {}},
    /* 3 read record */ {{}, {F::kRecord}},
    /* 4 count */ {{F::kArg}, {F::kArg}},
    /* 5 name by index */ {{F::kArg}, {F::kArg}},
    /* 6 register */ {{F::kArg}, {F::kArg}},
    /* 7 add record */ {{F::kRecord}, {}},
    /* 8 remove record */ {{}, {}},
    /* 9 control */ {{F::kArg}, {F::kArg}},
    /* 10 query state */ {{F::kArg}, {F::kArg}},
    /* 11 property count */ {{}, {F::kArg}},
    /* 12 get properties */ {{F::kArg}, {F::kProperties}},
    /* 13 property request */ {{F::kProperties}, {F::kData2, F::kData3Text}},
    /* 14 list sections */ {{}, {F::kNames}},
    /* 15 list keys */ {{F::kArgText}, {F::kNames}},
    /* 16 read setting */ {{F::kArgText, F::kData1Text, F::kData3Text}, {F::kData2Text}},
    /* 17 write setting */ {{F::kArgText, F::kData1Text, F::kData2Text}, {}},
    /* 18 remove setting */ {{F::kArgText, F::kData1Text}, {}},
}};

constexpr std::array<Field, 3> kNoFields{};

const std::array<Field, 3>& FieldsFor(uint8_t type, uint8_t done) {
    // Keeps the index inside the table. A message of an unknown type still travels, with the
    // common head alone.
    if (type > kLastMessageType) return kNoFields;
    return done != 0 ? kFields[type].reply : kFields[type].request;
}

// The record's texts with the most characters each may hold on the wire.
struct RecordText {
    size_t offset;
    // Counts the NUL, so a field of 32 bytes carries at most 31 characters.
    size_t width;
};
// The order here is the wire order for both WriteRecord and ReadRecord, so a change to it breaks
// the exchange with a peer that keeps the old one. The offsets let one loop serve arrays of
// different widths.
constexpr std::array<RecordText, 5> kRecordTexts{{
    {offsetof(DaemonRecord, identifier), sizeof DaemonRecord::identifier},
    {offsetof(DaemonRecord, displayName), sizeof DaemonRecord::displayName},
    {offsetof(DaemonRecord, manufactor), sizeof DaemonRecord::manufactor},
    {offsetof(DaemonRecord, path), sizeof DaemonRecord::path},
    {offsetof(DaemonRecord, reserved), sizeof DaemonRecord::reserved},
}};

// A NUL inside a text would cut it short in a fixed-width field and split it in two in a packed
// name list, so both directions refuse it.
bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// A text of a fixed-width field: its characters up to the NUL; false when
// the field holds no NUL.
bool FieldText(const char* field, size_t width, std::string_view& text) {
    const size_t length = ::strnlen(field, width);
    if (length == width) return false;
    text = std::string_view(field, length);
    return true;
}

bool SendableText(std::string_view text, size_t maxBytes) {
    return text.size() <= maxBytes && !HasNul(text);
}

// ---- writing ----

bool WriteText(MessageBuffer& out, std::string_view text, size_t maxBytes = kMaxDaemonText) {
    if (!SendableText(text, maxBytes)) return false;
    out.WriteText(text);
    return true;
}

bool WriteRecord(MessageBuffer& out, const DaemonRecord* record) {
    // A message without a record sends a default one, so that the reader still finds every field
    // it expects.
    const DaemonRecord empty{};
    const DaemonRecord& r = record != nullptr ? *record : empty;
    for (const RecordText& field : kRecordTexts) {
        std::string_view text;
        if (!FieldText(reinterpret_cast<const char*>(&r) + field.offset, field.width, text)) return false;
        out.WriteText(text);
    }
    // The signed version travels as its 32-bit pattern and ReadRecord casts it back: -1 goes as
    // 0xFFFFFFFF and returns as -1.
    out.WriteU32(static_cast<uint32_t>(r.version));
    out.WriteU32(r.onDemand);
    return true;
}

bool WriteProperty(MessageBuffer& out, const DaemonProperty& property) {
    std::string_view name;
    if (!FieldText(property.name, sizeof property.name, name)) return false;
    // The type goes first because ReadProperty chooses from it how to read the value.
    out.WriteU32(property.type);
    out.WriteText(name);
    switch (property.type) {
        case DaemonProperty::kBoolean:
            // Any nonzero value goes as 1. ReadProperty reduces it in the same way, so a boolean
            // read is 0 or 1 whatever the peer sent.
            out.WriteU32(property.value != 0 ? 1 : 0);
            return true;
        case DaemonProperty::kInteger:
            out.WriteU32(property.value);
            return true;
        case DaemonProperty::kText:
            return WriteText(out, property.text);
        case DaemonProperty::kBooleanList:
        case DaemonProperty::kIntegerList:
            if (property.numbers.size() > kMaxDaemonListElements) return false;
            out.WriteU32(static_cast<uint32_t>(property.numbers.size()));
            for (uint32_t v : property.numbers) {
                out.WriteU32(property.type == DaemonProperty::kBooleanList ? (v != 0 ? 1 : 0) : v);
            }
            return true;
        case DaemonProperty::kTextList:
            if (property.texts.size() > kMaxDaemonListElements) return false;
            out.WriteU32(static_cast<uint32_t>(property.texts.size()));
            for (const std::string& text : property.texts) {
                // The length is checked after each text, so a long list stops growing at the text
                // that crosses the limit rather than after all of them.
                if (!WriteText(out, text) || out.GetLength() > kMaxDaemonPayload) return false;
            }
            return true;
        default:
            return true;  // another type carries nothing more
    }
}

// The names follow their total size, each with its NUL: "ab" and "c" give the total 5, then the
// bytes a, b, NUL, c, NUL. All names are checked and summed first, so a refused list adds nothing
// to the buffer.
bool WriteNames(MessageBuffer& out, const std::vector<std::string>& names) {
    if (names.size() > kMaxDaemonNames) return false;
    size_t total = 0;
    for (const std::string& name : names) {
        if (!SendableText(name, kMaxDaemonText)) return false;
        total += name.size() + 1;
    }
    if (total > kMaxDaemonPayload) return false;
    out.WriteU32(static_cast<uint32_t>(total));
    // c_str() guarantees a NUL behind the text, which makes the extra byte readable.
    for (const std::string& name : names) out.WriteBytes(name.c_str(), name.size() + 1);
    return true;
}

bool WriteField(MessageBuffer& out, const DaemonMessage& m, Field field) {
    switch (field) {
        case Field::kNone:
            return true;
        case Field::kArg:
            out.WriteU32(m.arg);
            return true;
        case Field::kData2:
            out.WriteU32(m.data2);
            return true;
        case Field::kRecord:
            return WriteRecord(out, m.record.get());
        case Field::kProperties:
            if (m.properties.size() > kMaxDaemonProperties) return false;
            // The count comes from the array and not from arg, so the two cannot disagree on the
            // wire; ReadField stores it in arg.
            out.WriteU32(static_cast<uint32_t>(m.properties.size()));
            // Stops as soon as the payload outgrows what may travel.
            for (const DaemonProperty& property : m.properties) {
                if (!WriteProperty(out, property) || out.GetLength() > kMaxDaemonPayload) return false;
            }
            return true;
        case Field::kNames:
            return WriteNames(out, m.names);
        case Field::kArgText:
            return WriteText(out, m.argText);
        case Field::kData1Text:
            return WriteText(out, m.data1Text);
        case Field::kData2Text:
            return WriteText(out, m.data2Text);
        case Field::kData3Text:
            return WriteText(out, m.data3Text);
    }
    // Every enumerator returns above. Only a value outside the enum gets here, and it counts as a
    // refusal.
    return false;
}

// ---- reading ----

bool ReadText(MessageBuffer& in, std::string& text, size_t maxBytes = kMaxDaemonText) {
    return in.ReadText(text, maxBytes) && !HasNul(text);
}

// A text into a fixed-width, NUL-ended field.
bool ReadFieldText(MessageBuffer& in, char* field, size_t width) {
    std::string text;
    // One byte is kept back for the NUL. The text is read into a string first, so a failed read
    // leaves the field as it was; the zero fill then ends the text and clears what the field held
    // before.
    if (!ReadText(in, text, width - 1)) return false;
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size());
    return true;
}

// A count of elements each at least minBytes long: within the cap and the
// bytes left.
bool ReadCount(MessageBuffer& in, uint32_t& count, uint32_t cap, size_t minBytes) {
    // Runs before the caller allocates anything. With 40 bytes left and minBytes 8, a count of 5
    // passes and 6 is refused. Widening count first keeps the product from wrapping at 32 bits
    // where size_t is wider.
    return in.ReadU32(count) && count <= cap && size_t{count} * minBytes <= in.Remaining();
}

bool ReadRecord(MessageBuffer& in, DaemonRecord& record) {
    for (const RecordText& field : kRecordTexts) {
        if (!ReadFieldText(in, reinterpret_cast<char*>(&record) + field.offset, field.width)) return false;
    }
    uint32_t version = 0;
    if (!in.ReadU32(version) || !in.ReadU32(record.onDemand)) return false;
    record.version = static_cast<int32_t>(version);
    return true;
}

bool ReadProperty(MessageBuffer& in, DaemonProperty& property) {
    if (!in.ReadU32(property.type) || !ReadFieldText(in, property.name, sizeof property.name)) return false;
    uint32_t count = 0;
    switch (property.type) {
        case DaemonProperty::kBoolean:
            if (!in.ReadU32(property.value)) return false;
            property.value = property.value != 0 ? 1 : 0;
            return true;
        case DaemonProperty::kInteger:
            return in.ReadU32(property.value);
        case DaemonProperty::kText:
            return ReadText(in, property.text);
        case DaemonProperty::kBooleanList:
        case DaemonProperty::kIntegerList:
            // A number takes 4 bytes. In the text list below, 4 is the length in front of each
            // text, so a list of empty texts still passes.
            if (!ReadCount(in, count, kMaxDaemonListElements, 4)) return false;
            property.numbers.resize(count);
            for (uint32_t& v : property.numbers) {
                if (!in.ReadU32(v)) return false;
                if (property.type == DaemonProperty::kBooleanList) v = v != 0 ? 1 : 0;
            }
            return true;
        case DaemonProperty::kTextList:
            if (!ReadCount(in, count, kMaxDaemonListElements, 4)) return false;
            property.texts.resize(count);
            for (std::string& text : property.texts) {
                if (!ReadText(in, text)) return false;
            }
            return true;
        default:
            // WriteProperty sends nothing behind the name for such a type, so the next field
            // starts right here.
            return true;
    }
}

// A packed list: names each ended by NUL; an empty name ends the list.
bool ReadNames(MessageBuffer& in, std::vector<std::string>& names) {
    uint32_t total = 0;
    // The total is held against the bytes left before a string of that size is made.
    if (!in.ReadU32(total) || total > in.Remaining()) return false;
    std::string bytes(total, '\0');
    if (!in.ReadBytes(bytes.data(), total)) return false;
    // With a NUL as the last byte, the search below finds an end for each name and cannot return
    // npos. A total of 0 skips this check and gives an empty list.
    if (total != 0 && bytes.back() != '\0') return false;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\0', start);
        // Bytes behind the empty name are ignored, but they have already been taken from the
        // payload, so a following field is not shifted.
        if (end == start) break;
        if (end - start > kMaxDaemonText || names.size() == kMaxDaemonNames) return false;
        names.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return true;
}

bool ReadField(MessageBuffer& in, DaemonMessage& m, Field field) {
    switch (field) {
        case Field::kNone:
            return true;
        case Field::kArg:
            return in.ReadU32(m.arg);
        case Field::kData2:
            return in.ReadU32(m.data2);
        case Field::kRecord:
            // NewDaemonMessage makes the record for the types it names. A new type whose row holds
            // kRecord must be added there too, or each message carrying one is refused here.
            return m.record != nullptr && ReadRecord(in, *m.record);
        case Field::kProperties: {
            // A property is at least its type and its name's length.
            if (!ReadCount(in, m.arg, kMaxDaemonProperties, 8)) return false;
            m.properties = NewDaemonProperties(m.arg);
            for (DaemonProperty& property : m.properties) {
                if (!ReadProperty(in, property)) return false;
            }
            return true;
        }
        case Field::kNames:
            return ReadNames(in, m.names);
        case Field::kArgText:
            return ReadText(in, m.argText);
        case Field::kData1Text:
            return ReadText(in, m.data1Text);
        case Field::kData2Text:
            return ReadText(in, m.data2Text);
        case Field::kData3Text:
            return ReadText(in, m.data3Text);
    }
    return false;
}

}  // namespace

bool DaemonMessage::SetName(std::string_view text) {
    // A refused text leaves the old name in place.
    if (!SendableText(text, kMaxName)) return false;
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), text.size());
    return true;
}

std::string_view DaemonMessage::GetName() const {
    // The search is bounded by the field, so a name without a NUL comes back at full width here,
    // whereas EncodeDaemonMessage refuses it.
    return std::string_view(name, ::strnlen(name, sizeof name));
}

std::unique_ptr<DaemonMessage> NewDaemonMessage(uint8_t type) {
    auto message = std::make_unique<DaemonMessage>();
    message->type = type;
    // The record is made for a read-record request too, although only the reply carries one.
    if (type == kMessageReadRecord || type == kMessageAddRecord) message->record = std::make_unique<DaemonRecord>();
    return message;
}

void FreeDaemonMessage(std::unique_ptr<DaemonMessage>& message) {
    // Works on the caller's own pointer, which is null afterwards; a pointer that is already null
    // stays so.
    message.reset();
}

// Appends to payload as it goes. After kResultMalformed the buffer may hold part of the message
// and must not be sent.
uint32_t EncodeDaemonMessage(const DaemonMessage& message, MessageBuffer& payload) {
    std::string_view name;
    if (!FieldText(message.name, sizeof message.name, name) || message.done > 1) return kResultMalformed;
    payload.WriteText(name);
    payload.WriteU32(message.done);
    payload.WriteU32(message.type);
    payload.WriteU32(message.result);
    for (Field field : FieldsFor(message.type, message.done)) {
        if (!WriteField(payload, message, field)) return kResultMalformed;
    }
    // Single texts and records are not held against the payload limit when written, so the sum is
    // checked here.
    return payload.GetLength() <= kMaxDaemonPayload ? kResultDone : kResultMalformed;
}

void EncodeDaemonHeader(uint32_t length, uint8_t (&header)[kDaemonMessageHeaderSize]) {
    // Three 32-bit numbers at offsets 0, 4 and 8; DecodeDaemonHeader reads them at the same
    // places.
    PutU32(header, kDaemonMessageMagic);
    PutU32(header + 4, kDaemonMessageVersion);
    PutU32(header + 8, length);
}

uint32_t DecodeDaemonHeader(const uint8_t (&header)[kDaemonMessageHeaderSize], uint32_t& length) {
    if (GetU32(header) != kDaemonMessageMagic || GetU32(header + 4) != kDaemonMessageVersion) {
        return kResultMalformed;
    }
    // length is set even when it exceeds the limit, so a caller must look at the result before
    // using it.
    length = GetU32(header + 8);
    return length <= kMaxDaemonPayload ? kResultDone : kResultMalformed;
}

uint32_t DecodeDaemonMessage(MessageBuffer& payload, std::unique_ptr<DaemonMessage>& out) {
    // out stays null on every failure: the message is built in a local pointer and handed over
    // only when all its fields have been read.
    out.reset();
    // The name comes before the type on the wire, and the type decides what NewDaemonMessage
    // makes, so the name waits here until the message exists.
    char name[DaemonMessage::kMaxName + 1];
    uint32_t done = 0;
    uint32_t type = 0;
    uint32_t result = 0;
    // A done beyond 1 or a type beyond a byte is no message of ours: cut to
    // a byte, type 258 would be taken for a ping.
    if (!ReadFieldText(payload, name, sizeof name) || !payload.ReadU32(done) || !payload.ReadU32(type) ||
        !payload.ReadU32(result) || done > 1 || type > 0xFF) {
        return kResultMalformed;
    }
    auto message = NewDaemonMessage(static_cast<uint8_t>(type));
    std::memcpy(message->name, name, sizeof name);
    message->done = static_cast<uint8_t>(done);
    message->result = result;
    // done selects the side of the table row: for type 15, done 0 reads argText and done 1 reads
    // the name list.
    for (Field field : FieldsFor(message->type, message->done)) {
        if (!ReadField(payload, *message, field)) return kResultMalformed;
    }
    out = std::move(message);
    return kResultDone;
}
