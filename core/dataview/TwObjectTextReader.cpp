/*
 * Turns the text format into property values of objects. ParseStream feeds blocks to a
 * TwPropertyLineParser, which calls HandleValue; that opens a record (Begin), closes one (End) or
 * sets a property of the innermost open record (SetProperty, then ReadValue). stack_ holds the
 * open records, and a null object there means that the lines of the record are dropped. With a
 * target, its fields are filled in place; with a view, BeginTopLevel makes a new object, and End
 * passes it to SendRecord when the record closes. The language code is shared by the whole
 * process, under its own lock.
 */
#include "core/dataview/TwObjectTextReader.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <utility>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwDuration.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueList.h"
#include "platform/tools/charset.h"
#include "platform/tools/collator.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/language_code.h"
#include "platform/tools/string.h"

namespace {

using binding::UString;

// Texts of the format are read in character set 1.
constexpr uint16_t kTextCharset = 1;
constexpr const char16_t* kTimeZonesRecord = u"TimeZones";
constexpr const char16_t* kClientRightsPrefix = u"Client.Rights.";
constexpr const char16_t* kClassPrefix = u"Tw";
constexpr uint16_t kInsertType = 2;
constexpr uint16_t kUpdateType = 3;
constexpr int32_t kSecondsPerDay = 86400;


std::mutex& LanguageLock() {
    static std::mutex lock;
    return lock;
}
std::string& LanguageCodeSlot() {  // guarded by LanguageLock
    static std::string code;
    return code;
}

UString Text16(std::string_view text) { return UString(tools::ToU16(text, kTextCharset)); }

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks nothing: callers pass digits only, and at most five of them, so the sum cannot wrap.
// Empty text gives 0.
uint32_t Number(std::string_view digits) {
    uint32_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<uint32_t>(c - '0');
    return n;
}

// A new default object of cls, owned by the caller.
TwObject::Ptr NewObject(const TwObjectClass* cls) {
    void* value = nullptr;
    CreateValue(cls, nullptr, &value);
    if (value == nullptr) return {};
    return TwObject::Ptr(cls->ObjectFromValue(value));
}

// Gives an unset optional the default value of its target.
void MakeOptionalDefault(const TwOptionalType* optional, void* member) {
    // An optional already set keeps its value, so a second record or line for the same property
    // continues with the existing target.
    if (optional->GetPointee(member) != nullptr) return;
    void* value = nullptr;
    CreateValue(optional->GetTarget(), nullptr, &value);
    AssignOptionalValue(optional, value, member);
    DeleteValue(optional->GetTarget(), value);
}

// The object a nested record opens on the property name of object: an inline
// member object, the object of an optional (made when unset) or a new entry
// at the end of a list of objects. Null for anything else.
TwObject* MemberObject(TwObject& object, const UString& name) {
    const TwObjectClass* cls = object.GetClass();
    const TwPropertyDescriptor* descriptor = cls->GetPropertyDescriptor(cls->FindProperty(name));
    if (descriptor == nullptr) return nullptr;
    TwNamedObject* type = descriptor->GetType();
    void* member = descriptor->MemberOf(object);
    if (auto* memberClass = dynamic_cast<TwObjectClass*>(type)) return memberClass->ObjectFromValue(member);
    if (auto* optional = dynamic_cast<TwOptionalType*>(type)) {
        auto* targetClass = dynamic_cast<TwObjectClass*>(optional->GetTarget());
        if (targetClass == nullptr) return nullptr;
        MakeOptionalDefault(optional, member);
        void* pointee = optional->GetPointee(member);
        return pointee != nullptr ? targetClass->ObjectFromValue(pointee) : nullptr;
    }
    if (auto* sequence = dynamic_cast<TwSequenceType*>(type)) {
        auto* elementClass = dynamic_cast<TwObjectClass*>(sequence->GetElementType());
        if (elementClass == nullptr) return nullptr;
        auto* list = static_cast<TwValueList*>(member);
        void* entry = list->InsertDefault(list->Count());
        return entry != nullptr ? elementClass->ObjectFromValue(entry) : nullptr;
    }
    return nullptr;
}

// Reads text into a value of type at value; types the format does not
// carry are left alone.
void ReadValue(const TwNamedObject* type, void* value, std::string_view text) {
    // Types are compared by address, and the cast in each branch rests on that match: value must
    // point to storage of exactly this type.
    if (type == GetUStringType()) {
        *static_cast<UString*>(value) = Text16(text);
    } else if (type == GetUInt16Type()) {
        // No number, or one beyond 16 bits, keeps the value: a damaged line
        // must not store 0 or a wrapped number in its place.
        const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
        // Only the leading digits count, so "12abc" stores 12. The limit of five is tested first
        // and keeps Number from wrapping; it also refuses "000012".
        if (digits == 0 || digits > 5 || Number(text.substr(0, digits)) > UINT16_MAX) return;
        *static_cast<uint16_t*>(value) = static_cast<uint16_t>(Number(text.substr(0, digits)));
    } else if (type == GetBoolType()) {
        *static_cast<uint8_t*>(value) = tools::EqualsIgnoreAsciiCase(text, "true") ? 1 : 0;
    } else if (type == GetDateTimeType()) {
        // The date is the first 8 characters and the time starts at index 9, after one separator.
        // "20240131T233000-0100" is 00:30:00 UTC with a carry of 1, so it is stored as 1 February.
        // Both parts go into locals first, so a bad one leaves value as it was.
        tools::Date date;
        tools::Time time;
        int32_t carry = 0;
        if (TwObjectTextReader::ParseDateValue(text.substr(0, std::min<size_t>(text.size(), 8)), date) != 0) return;
        if (TwObjectTextReader::ParseTimeValue(text.size() > 9 ? text.substr(9) : std::string_view(), time,
                                               &carry) != 0) {
            return;
        }
        tools::DateTime dateTime(date, time);
        // An offset that crosses midnight moves the date with the time.
        if (carry != 0) dateTime.AddDays(carry);
        *static_cast<tools::DateTime*>(value) = dateTime;
    } else if (type == GetTimeType()) {
        // A plain time has no date to move, so the carry is not asked for: "233000-0100" becomes
        // 00:30:00.
        tools::Time time;
        if (TwObjectTextReader::ParseTimeValue(text, time) != 0) return;
        *static_cast<tools::Time*>(value) = time;
    } else if (type == GetDurationType()) {
        *static_cast<int32_t*>(value) = DurationFromText(tools::String(text)).GetSeconds();
    }
}

}  // namespace

TwTextImportScope TwTextImportScope::TimeZones() {
    TwTextImportScope scope;
    scope.recordNames.emplace_back(kTimeZonesRecord);
    return scope;
}

// One of two modes: a target without view and scope, or a view and scope without target. Target
// and scope are kept as plain pointers and must outlive the reader, as they do in the two static
// callers.
TwObjectTextReader::TwObjectTextReader(TwObject* target, binding::Reference<XRemoteScheduleDataView> view,
                                       const TwTextImportScope* scope)
    : target_(target), view_(std::move(view)), scope_(scope) {}

void TwObjectTextReader::ReadObject(tools::Stream& stream, TwObject& target) {
    TwObjectTextReader reader(&target, {}, nullptr);
    ParseStream(reader, stream);
}

TwObjectTextReader::ImportResult TwObjectTextReader::ImportToDataView(
    tools::Stream& stream, const binding::Reference<XRemoteScheduleDataView>& view, const TwTextImportScope& scope) {
    if (!view) return {};
    TwObjectTextReader reader(nullptr, view, &scope);
    ParseStream(reader, stream);
    return reader.result_;
}

void TwObjectTextReader::ParseStream(TwObjectTextReader& reader, tools::Stream& stream) {
    std::vector<char> block(kBlockSize);
    TwPropertyLineParser parser(reader);
    while (stream.Good()) {
        const uint32_t want = std::min(kBlockSize, stream.Remaining());
        if (want == 0) break;
        const uint32_t got = stream.ReadBytes(block.data(), want);
        parser.Feed(block.data(), got);
        if (got < want) break;
    }
    parser.Finish();
    reader.result_.skippedLines += parser.GetSkippedLines();
}

uint32_t TwObjectTextReader::ParseDateValue(std::string_view text, tools::Date& date) {
    if (text.size() != 8 || !AllDigits(text)) return kBadValue;
    const tools::Date read(static_cast<uint16_t>(Number(text.substr(0, 4))),
                           static_cast<uint16_t>(Number(text.substr(4, 2))),
                           static_cast<uint16_t>(Number(text.substr(6, 2))));
    // A day the calendar lacks (or a non-digit) is refused rather than stored as written.
    if (!read.IsValid()) return kBadValue;
    date = read;
    return 0;
}

uint32_t TwObjectTextReader::ParseTimeValue(std::string_view text, tools::Time& time, int32_t* dayCarry) {
    if (text.size() < 6 || !AllDigits(text.substr(0, 6))) return kBadValue;
    const uint32_t hour = Number(text.substr(0, 2));
    const uint32_t minute = Number(text.substr(2, 2));
    const uint32_t second = Number(text.substr(4, 2));
    // A time the clock lacks is refused, as a day the calendar lacks is;
    // midnight at the end of a day is the last time a value may name.
    constexpr uint32_t kEndOfDay = 24;
    if (minute > 59 || second > 59 || hour > kEndOfDay || (hour == kEndOfDay && (minute != 0 || second != 0))) {
        return kBadValue;
    }
    if (dayCarry != nullptr) *dayCarry = 0;
    // Without an offset the time is taken as read, so "240000" keeps hour 24 with a carry of 0.
    // With "+0000" it goes through the sum below and becomes 00:00:00 with a carry of 1.
    if (text.size() == 6 || text[6] == 'Z') {
        time = tools::Time(hour, minute, second, 0);
        return 0;
    }
    // An offset: two digits of hours, then optionally two of minutes.
    const std::string_view offsetText = text.substr(7, 4);
    // The text has at least seven characters here, so the cut above is in range. A sign alone
    // gives an empty offset, refused here like one of one or three digits.
    if ((offsetText.size() != 2 && offsetText.size() != 4) || !AllDigits(offsetText)) return kBadValue;
    const int32_t offset = static_cast<int32_t>(Number(offsetText.substr(0, 2)) * 3600 +
                                                (offsetText.size() == 4 ? Number(offsetText.substr(2, 2)) * 60 : 0));
    // "+" means local time ahead of UTC: UTC is the time less the offset.
    int32_t seconds = static_cast<int32_t>(hour * 3600 + minute * 60 + second) + (text[6] == '+' ? -offset : offset);
    // Division truncates toward zero, so a negative sum needs the step below. "003000+0100" gives
    // 1800 - 3600 = -1800: the carry is 0 and the rest -1800, which becomes 84600 (23:30:00) with
    // a carry of -1.
    int32_t carry = seconds / kSecondsPerDay;
    seconds %= kSecondsPerDay;
    if (seconds < 0) {
        seconds += kSecondsPerDay;
        --carry;
    }
    time = tools::Time(static_cast<uint32_t>(seconds / 3600), static_cast<uint32_t>(seconds / 60 % 60),
                       static_cast<uint32_t>(seconds % 60), 0);
    if (dayCarry != nullptr) *dayCarry = carry;
    return 0;
}

std::string TwObjectTextReader::GetLanguageCode() {
    std::lock_guard<std::mutex> guard(LanguageLock());
    std::string& code = LanguageCodeSlot();
    if (code.empty()) {
        // Two digits, as the lines name them ("Description[01]:").
        const uint16_t number = tools::LanguageCodeOfLocale(tools::GetCollationLocale());
        // Number 1 gives "01" and 49 gives "49". A hundreds digit would be dropped, so the code
        // always has two characters, as SetProperty compares.
        code = std::string(1, static_cast<char>('0' + number / 10 % 10)) + static_cast<char>('0' + number % 10);
    }
    return code;
}

void TwObjectTextReader::SetLanguageCode(std::string code) {
    std::lock_guard<std::mutex> guard(LanguageLock());
    LanguageCodeSlot() = std::move(code);
}

void TwObjectTextReader::HandleValue(std::string_view name, const std::vector<TwPropertyParam>& params,
                                     std::string_view value, bool complete) {
    // A "begin" or "end" that is not complete opens or closes nothing; it is looked up like any
    // other property name.
    if (complete && tools::EqualsIgnoreAsciiCase(name, "begin")) {
        Begin(params, value);
    } else if (complete && tools::EqualsIgnoreAsciiCase(name, "end")) {
        End();
    } else {
        SetProperty(name, value);
    }
}

void TwObjectTextReader::Begin(const std::vector<TwPropertyParam>& params, std::string_view value) {
    // Records past the limit are only counted. End takes them off the count before it touches
    // stack_, so each "End" still pairs with its own "Begin".
    if (Depth() >= kMaxDepth) {
        ++overflow_;
        return;
    }
    if (stack_.empty()) {
        // Every top-level record opens the same target, whatever its name, so several records fill
        // one object in turn. The frame owns nothing, and so End sends nothing for it.
        if (target_ != nullptr) {
            containerUid_ = UString();
            stack_.push_back({target_, {}, {}});
        } else {
            BeginTopLevel(params, value);
        }
        return;
    }
    TwObject* current = stack_.back().object;
    // A property that holds no object still gets a frame, with a null object. It keeps "Begin" and
    // "End" paired, and whatever is nested inside is skipped too.
    stack_.push_back({current != nullptr ? MemberObject(*current, Text16(value)) : nullptr, {}, {}});
}

void TwObjectTextReader::BeginTopLevel(const std::vector<TwPropertyParam>& params, std::string_view value) {
    containerUid_ = UString();
    update_ = false;
    bool forUser = false;
    // From the last parameter to the first; "user" ends the search.
    for (size_t i = params.size(); i-- > 0;) {
        // The order of the parameters matters. With "user" before "update", both are seen; with
        // "update" before "user", the search stops at "user" and the record stays an insert.
        const TwPropertyParam& param = params[i];
        if (tools::EqualsIgnoreAsciiCase(param.name, "update")) {
            if (!param.values.empty() && tools::EqualsIgnoreAsciiCase(param.values[0], "true")) update_ = true;
        } else if (tools::EqualsIgnoreAsciiCase(param.name, "user") && !param.values.empty()) {
            containerUid_ = Text16(param.values[0]);
            forUser = true;
            break;
        }
    }
    const UString record = Text16(value);
    bool allowed = scope_ != nullptr && (!forUser || scope_->allowUser) && (!update_ || scope_->allowUpdate) &&
                   std::find(scope_->recordNames.begin(), scope_->recordNames.end(), record) !=
                       scope_->recordNames.end();
    const TwObjectClass* cls = nullptr;
    // The class name is the prefix plus the record name without its last character: "TimeZones"
    // gives "TwTimeZone". A name of one character would leave the bare prefix, so it is not looked
    // up.
    if (allowed && record.Length() > 1) {
        std::u16string className(kClassPrefix);
        className.append(record.View().substr(0, record.View().size() - 1));
        cls = dynamic_cast<TwObjectClass*>(GetTypeByName(UString(className)));
    }
    // The record starts as a copy of the defaults it is compared with, so a
    // default that reads the clock does not count as a change.
    TwObject::Ptr defaults = cls != nullptr ? NewObject(cls) : TwObject::Ptr();
    TwObject::Ptr object = defaults ? defaults->Clone() : TwObject::Ptr();
    // Covers a record that is not allowed as well as an unknown class. The empty frame makes its
    // lines and nested records drop out until its "End".
    if (!object) {
        ++result_.skipped;
        stack_.push_back({});
        return;
    }
    std::u16string path(kClientRightsPrefix);
    path.append(record.View());
    containerPath_ = UString(path);
    TwObject* raw = object.get();
    stack_.push_back({raw, std::move(object), std::move(defaults)});
}

void TwObjectTextReader::End() {
    if (overflow_ > 0) {
        --overflow_;
        return;
    }
    if (stack_.empty()) return;  // an "End" without its "Begin"
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    // A nested record is part of its parent's object, so closing it sends nothing. A top-level
    // record goes out only here: one whose "End" never comes is neither sent nor counted.
    if (stack_.empty() && frame.owned) SendRecord(frame);
}

void TwObjectTextReader::SendRecord(Frame& frame) {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    if (change == nullptr) return;
    if (update_) {
        change->Type = kUpdateType;
        frame.object->GetPropertyValues(change->Values);
    } else {
        change->Type = kInsertType;
        // Only what differs from the class defaults travels.
        TwPropertyValueList values;
        // The values are set on defaults, not on object, with change->Values to receive what
        // differs. End drops the frame right after, so nobody reads defaults again.
        frame.object->GetPropertyValues(values);
        frame.defaults->SetPropertyValues(values, &change->Values);
    }
    try {
        view_->updateContainer(containerPath_, containerUid_, changes);
        // Counted after the call, so a record that throws counts as refused only. The exception
        // stops here, and the import goes on with the next record.
        ++result_.sent;
    } catch (const std::exception& e) {
        ++result_.refused;
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwObjectTextReader",
                        std::string("a record for ") + binding::Narrow(containerPath_) + " was refused: " + e.what());
    }
}

void TwObjectTextReader::SetProperty(std::string_view name, std::string_view value) {
    // While overflow_ is not zero, the top of stack_ is the last record within the limit; without
    // this test, lines of deeper records would be written into it.
    if (stack_.empty() || overflow_ > 0 || stack_.back().object == nullptr) return;
    // With the code "01", "Description[01]" sets Description and "Description[49]" is dropped. A
    // name without a bracket applies to every language.
    const size_t bracket = name.find('[');
    if (bracket != std::string_view::npos) {
        // A text for one user-interface language only.
        if (name.substr(bracket + 1, 2) != GetLanguageCode()) return;
        name = name.substr(0, bracket);
    }
    TwObject& object = *stack_.back().object;
    const TwObjectClass* cls = object.GetClass();
    const TwPropertyDescriptor* descriptor = cls->GetPropertyDescriptor(cls->FindProperty(Text16(name)));
    if (descriptor == nullptr) return;
    const TwNamedObject* type = descriptor->GetType();
    void* member = descriptor->MemberOf(object);
    if (auto* optional = dynamic_cast<const TwOptionalType*>(type)) {
        // The target is made before the text is read, so a value that ReadValue refuses leaves the
        // optional set to its default.
        MakeOptionalDefault(optional, member);
        member = optional->GetPointee(member);
        type = optional->GetTarget();
    } else if (auto* sequence = dynamic_cast<const TwSequenceType*>(type)) {
        auto* list = static_cast<TwValueList*>(member);
        // Each line adds one entry: three lines with the same name give a list of three.
        member = list->InsertDefault(list->Count());
        type = sequence->GetElementType();
    }
    if (member != nullptr) ReadValue(type, member, value);
}
