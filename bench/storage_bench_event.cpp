/*
 * Builds a repeatable event from an index and turns it into bytes in two ways. FillTypicalEvent
 * sets the event, and EncodeOurs writes its difference from a base event through TwObjectStream.
 * On the other path ToFlat copies the event into plain structs, EncodeFlat writes them through
 * Writer, and DecodeFlat reads them back through Reader. Encoder and decoder agree on the layout
 * just by naming the fields in the same order, so a change to one needs the same change in the
 * other and in the minimum sizes.
 */
#include "bench/storage_bench_event.h"

#include <cstdio>
#include <string_view>

#include "core/values/TwObjectStream.h"
#include "platform/tools/memory_stream.h"

namespace storage_bench {

namespace {

binding::UString U(std::string_view utf8) { return binding::UString::FromBytes(utf8, binding::UString::kCharsetUtf8); }

struct Person {
    const char* name;
    const char* login;
};

constexpr Person kOwner{"Alice Lindqvist", "alice"};
constexpr Person kGuests[] = {
    {"Bob Okonkwo", "bob"},
    {"Carmen Ruiz", "carmen"},
    {"Dmitri Sokolov", "dmitri"},
};

void FillPerson(TwParticipant& p, const Person& who, uint16_t role, uint16_t state) {
    const std::string login = who.login;
    p.Name = U(who.name);
    p.Address = U(login + "@example.org");
    p.Type = U("SMTP");
    p.Role = role;
    p.State = state;
    p.UpdateCalendar = 1;
    p.ResourceUid.Set(U("tw://cal/" + login));
}

}  // namespace

// Ten digits hold the largest uint32_t, 4294967295, so zero padding gives one width over the whole
// range: 3 + 10 + 12 = 25 characters, well inside the buffer.
std::string TypicalUid(uint32_t index) {
    char uid[64];
    std::snprintf(uid, sizeof uid, "ev-%010u@example.org", index);
    return uid;
}

// Appends to the participant and recurrence lists without clearing them, so a second call on the
// same event would leave six guests and two rules. Pass a fresh event.
void FillTypicalEvent(TwEvent& event, uint32_t index) {
    event.Uid = U(TypicalUid(index));
    event.LastModified = tools::DateTime(tools::Date(2024, 5, 6), tools::Time(14, 30, 5));
    event.Title = U("Storage sync, week 1");
    event.Location = U("Meeting room 4.12, building B");
    // Stopping at day 28 keeps the date valid in every month. Index 13 gives month 1 + 13 % 12 = 2
    // and day 1 + 13 % 28 = 14, so 14 February 2024, from 14:00 to 15:30.
    const tools::Date day(2024, static_cast<uint16_t>(1 + index % 12), static_cast<uint16_t>(1 + index % 28));
    event.StartDate = tools::DateTime(day, tools::Time(9 + index % 8, 0));
    event.EndDate = tools::DateTime(day, tools::Time(10 + index % 8, 30));
    FillPerson(event.Owner, kOwner, TwParticipantRole::kOrganiser, TwParticipantState::kAccepted);
    for (const Person& guest : kGuests) {
        FillPerson(*event.Participants.Append(), guest, TwParticipantRole::kAttendee, TwParticipantState::kNeedsAction);
    }
    TwRecurrency* rule = event.Recurrencies.Append();
    rule->Type = 2;  // weekly
    rule->Frequency = 1;
    // Taken from the start date, so that the weekly rule agrees with the event: index 0 starts on
    // Monday, 1 January 2024, and stores 1.
    const uint16_t weekday = day.GetDayOfWeek() + 1;  // the rule counts 1 Monday to 7 Sunday
    rule->WeekDays.Insert(rule->WeekDays.Count(), &weekday);
    rule->EndDate.Set(tools::Date(2025, 6, 30));
    const tools::Date skipped(2024, 12, 23);
    rule->Exceptions.Insert(rule->Exceptions.Count(), &skipped);
}

// An empty result means that WriteChanges failed. The bytes are relative to base, so two results
// are comparable only when their bases are equal.
std::vector<uint8_t> EncodeOurs(const TwEvent& event, const TwEvent& base) {
    tools::MemoryStream stream;
    if (!TwObjectStream::WriteChanges(event, base, stream)) return {};
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
}

// ---- the flat record ----

namespace {

std::u16string Units(const binding::UString& text) { return std::u16string(text.View()); }

FlatParticipant ToFlat(const TwParticipant& p) {
    FlatParticipant f;
    f.updateCalendar = p.UpdateCalendar;
    f.type = Units(p.Type);
    f.address = Units(p.Address);
    f.notes = Units(p.Notes);
    f.name = Units(p.Name);
    f.role = p.Role;
    f.state = p.State;
    f.hasResourceUid = p.ResourceUid.IsSet();
    // The optional id is read only once it is known to be set; the flag keeps an unset id distinct
    // from an empty one.
    if (f.hasResourceUid) f.resourceUid = Units(*p.ResourceUid.Get());
    return f;
}

FlatRecurrency ToFlat(const TwRecurrency& r) {
    FlatRecurrency f;
    f.type = r.Type;
    f.frequency = r.Frequency;
    f.onlyWeekDays = r.OnlyWeekDays;
    f.byWeekDay = r.ByWeekDay;
    // The cast names the element type by hand, so it must match what FillTypicalEvent inserts:
    // uint16_t here, tools::Date for the exceptions below.
    for (uint16_t i = 0; i < r.WeekDays.Count(); ++i) f.weekDays.push_back(*static_cast<uint16_t*>(r.WeekDays[i]));
    f.hasEndDate = r.EndDate.IsSet();
    if (f.hasEndDate) f.endDate = r.EndDate.Get()->GetDate();
    for (uint16_t i = 0; i < r.Exceptions.Count(); ++i) {
        f.exceptions.push_back(static_cast<tools::Date*>(r.Exceptions[i])->GetDate());
    }
    f.dayOfMonth = r.DayOfMonth;
    f.month = r.Month;
    f.weekDay = r.WeekDay;
    f.weekNumber = r.WeekNumber;
    return f;
}

// Appends to a vector that the caller owns and that must outlive the Writer. Numbers are split by
// shifts, low byte first, whatever the machine's byte order: U16(0x1234) appends 34 12.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(v >> shift));
    }
    // UTF-8 behind its byte count; a lone surrogate is kept as its own
    // three-byte form so every text round-trips.
    void Text(const std::u16string& text) {
        // The byte count is known only after conversion, so two zero bytes hold its place until
        // the end. The place is an index because a pointer would dangle once push_back
        // reallocates.
        const size_t at = out_.size();
        U16(0);
        for (size_t i = 0; i < text.size(); ++i) {
            uint32_t c = text[i];
            // A surrogate pair becomes one code point, and ++i consumes its second unit. D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            }
            if (c < 0x80) {
                U8(static_cast<uint8_t>(c));
            } else if (c < 0x800) {
                U8(static_cast<uint8_t>(0xC0 | (c >> 6)));
                U8(static_cast<uint8_t>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                U8(static_cast<uint8_t>(0xE0 | (c >> 12)));
                U8(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
                U8(static_cast<uint8_t>(0x80 | (c & 0x3F)));
            } else {
                U8(static_cast<uint8_t>(0xF0 | (c >> 18)));
                U8(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
                U8(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
                U8(static_cast<uint8_t>(0x80 | (c & 0x3F)));
            }
        }
        // Counts bytes, not UTF-16 units, and leaves out the count itself: U+00E9 is one unit but
        // is stored as 02 00 C3 A9.
        const size_t n = out_.size() - at - 2;
        if (n > 0xFFFF) {
            out_.resize(at + 2);  // too long for its count: stored empty
            return;
        }
        out_[at] = static_cast<uint8_t>(n);
        out_[at + 1] = static_cast<uint8_t>(n >> 8);
    }
    void Participant(const FlatParticipant& p) {
        U8(p.updateCalendar);
        Text(p.type);
        Text(p.address);
        Text(p.notes);
        Text(p.name);
        U16(p.role);
        U16(p.state);
        U8(p.hasResourceUid ? 1 : 0);
        if (p.hasResourceUid) Text(p.resourceUid);
    }

private:
    std::vector<uint8_t>& out_;
};

// Walks a borrowed byte range that must outlive it. A read that would pass the end returns false,
// which lets DecodeFlat chain the calls with && and stop at the first failure. There is no way to
// step back.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool U8(uint8_t& v) {
        if (end_ - p_ < 1) return false;
        v = *p_++;
        return true;
    }
    bool U16(uint16_t& v) {
        if (end_ - p_ < 2) return false;
        v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (end_ - p_ < 4) return false;
        // Each byte is widened to uint32_t first; as an int, a top byte of 0x80 or more shifted by
        // 24 would reach the sign bit.
        v = uint32_t{p_[0]} | (uint32_t{p_[1]} << 8) | (uint32_t{p_[2]} << 16) | (uint32_t{p_[3]} << 24);
        p_ += 4;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool Flag(bool& v) {
        uint8_t b = 0;
        if (!U8(b) || b > 1) return false;
        v = b != 0;
        return true;
    }
    bool Text(std::u16string& text) {
        uint16_t n = 0;
        if (!U16(n) || end_ - p_ < n) return false;
        const uint8_t* s = p_;
        const uint8_t* e = p_ + n;
        // The position moves past the text before decoding. The loop then works between s and e,
        // so a cut-off character cannot take bytes from the next field.
        p_ = e;
        text.clear();
        // The byte count is enough room: a sequence of up to three bytes gives one unit, and one
        // of four bytes gives two.
        text.reserve(n);
        while (s < e) {
            const uint8_t b = *s++;
            uint32_t c = b;
            int more = 0;
            if (b >= 0xF0 && b < 0xF8) {
                c = b & 0x07;
                more = 3;
            } else if (b >= 0xE0) {
                c = b & 0x0F;
                more = 2;
            } else if (b >= 0xC0) {
                c = b & 0x1F;
                more = 1;
            } else if (b >= 0x80) {
                return false;
            }
            if (e - s < more) return false;
            for (int k = 0; k < more; ++k) {
                if ((s[k] & 0xC0) != 0x80) return false;
                c = (c << 6) | (s[k] & 0x3F);
            }
            s += more;
            if (c >= 0x10000) {
                if (c > 0x10FFFF) return false;
                // Splits the code point into a pair again: 0x1F600 less 0x10000 is 0xF600, whose
                // upper bits give D83D and whose low ten bits give DE00.
                c -= 0x10000;
                text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                text.push_back(static_cast<char16_t>(c));
            }
        }
        return true;
    }
    // A count of entries, each at least min_size bytes: more than the bytes
    // left could hold is malformed, so no count allocates past the input.
    bool Count(uint16_t& n, size_t min_size) { return U16(n) && static_cast<size_t>(end_ - p_) >= n * min_size; }
    bool Participant(FlatParticipant& p) {
        return U8(p.updateCalendar) && Text(p.type) && Text(p.address) && Text(p.notes) && Text(p.name) &&
               U16(p.role) && U16(p.state) && Flag(p.hasResourceUid) && (!p.hasResourceUid || Text(p.resourceUid));
    }
    bool AtEnd() const { return p_ == end_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// The smallest participant: 1 for updateCalendar, 4 * 2 for the counts of four empty texts, 2 + 2
// for role and state, 1 for the flag. A higher value would refuse valid short records.
constexpr size_t kMinParticipantSize = 14;
// The smallest rule: 2 + 2 + 1 + 1 for the leading fields, 2 for an empty weekday list, 1 for the
// flag, 2 for an empty exception list, 4 * 2 for the closing numbers.
constexpr size_t kMinRecurrencySize = 19;

}  // namespace

FlatEvent ToFlat(const TwEvent& event) {
    FlatEvent f;
    f.uid = Units(event.Uid);
    f.lastModifiedDate = event.LastModified.GetDate().GetDate();
    f.lastModifiedTime = event.LastModified.GetTime().GetTime();
    f.title = Units(event.Title);
    f.location = Units(event.Location);
    f.startDate = event.StartDate.GetDate().GetDate();
    f.startTime = event.StartDate.GetTime().GetTime();
    f.endDate = event.EndDate.GetDate().GetDate();
    f.endTime = event.EndDate.GetTime().GetTime();
    f.busyType = event.BusyType;
    f.owner = ToFlat(event.Owner);
    for (uint16_t i = 0; i < event.Participants.Count(); ++i)
        f.participants.push_back(ToFlat(*event.Participants.At(i)));
    for (uint16_t i = 0; i < event.Recurrencies.Count(); ++i)
        f.recurrencies.push_back(ToFlat(*event.Recurrencies.At(i)));
    return f;
}

// Appends without clearing out. DecodeFlat accepts exactly one record, so a caller that reuses the
// buffer has to clear it or remember where the record begins.
void EncodeFlat(const FlatEvent& e, std::vector<uint8_t>& out) {
    Writer w(out);
    w.Text(e.uid);
    w.U32(e.lastModifiedDate);
    w.U32(static_cast<uint32_t>(e.lastModifiedTime));
    w.Text(e.title);
    w.Text(e.location);
    w.U32(e.startDate);
    w.U32(static_cast<uint32_t>(e.startTime));
    w.U32(e.endDate);
    w.U32(static_cast<uint32_t>(e.endTime));
    w.U16(e.busyType);
    w.Participant(e.owner);
    w.U16(static_cast<uint16_t>(e.participants.size()));
    for (const FlatParticipant& p : e.participants) w.Participant(p);
    w.U16(static_cast<uint16_t>(e.recurrencies.size()));
    for (const FlatRecurrency& r : e.recurrencies) {
        w.U16(r.type);
        w.U16(r.frequency);
        w.U8(r.onlyWeekDays);
        w.U8(r.byWeekDay);
        w.U16(static_cast<uint16_t>(r.weekDays.size()));
        for (uint16_t d : r.weekDays) w.U16(d);
        w.U8(r.hasEndDate ? 1 : 0);
        if (r.hasEndDate) w.U32(r.endDate);
        w.U16(static_cast<uint16_t>(r.exceptions.size()));
        for (uint32_t d : r.exceptions) w.U32(d);
        w.U16(r.dayOfMonth);
        w.U16(r.month);
        w.U16(r.weekDay);
        w.U16(r.weekNumber);
    }
}

// Pass a default FlatEvent: a value behind an unset flag is not read and keeps what e held, which
// would upset a later comparison.
bool DecodeFlat(const uint8_t* data, size_t size, FlatEvent& e) {
    Reader r(data, size);
    if (!(r.Text(e.uid) && r.U32(e.lastModifiedDate) && r.I32(e.lastModifiedTime) && r.Text(e.title) &&
          r.Text(e.location) && r.U32(e.startDate) && r.I32(e.startTime) && r.U32(e.endDate) && r.I32(e.endTime) &&
          r.U16(e.busyType) && r.Participant(e.owner))) {
        return false;
    }
    uint16_t n = 0;
    // The count is checked before resize allocates: with 20 bytes left, two participants would
    // need 28 and are refused.
    if (!r.Count(n, kMinParticipantSize)) return false;
    e.participants.resize(n);
    for (FlatParticipant& p : e.participants) {
        if (!r.Participant(p)) return false;
    }
    if (!r.Count(n, kMinRecurrencySize)) return false;
    e.recurrencies.resize(n);
    for (FlatRecurrency& rule : e.recurrencies) {
        uint16_t count = 0;
        if (!(r.U16(rule.type) && r.U16(rule.frequency) && r.U8(rule.onlyWeekDays) && r.U8(rule.byWeekDay) &&
              r.Count(count, 2))) {
            return false;
        }
        rule.weekDays.resize(count);
        for (uint16_t& d : rule.weekDays) {
            if (!r.U16(d)) return false;
        }
        // The order of the terms is the order of the bytes: the flag, the date if there is one,
        // then the exception count at four bytes per date.
        if (!r.Flag(rule.hasEndDate) || (rule.hasEndDate && !r.U32(rule.endDate)) || !r.Count(count, 4)) return false;
        rule.exceptions.resize(count);
        for (uint32_t& d : rule.exceptions) {
            if (!r.U32(d)) return false;
        }
        if (!(r.U16(rule.dayOfMonth) && r.U16(rule.month) && r.U16(rule.weekDay) && r.U16(rule.weekNumber))) {
            return false;
        }
    }
    // Leftover bytes also make the record invalid, which catches an encoder that writes more than
    // is read here.
    return r.AtEnd();
}

}  // namespace storage_bench
