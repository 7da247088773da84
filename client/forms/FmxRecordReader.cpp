/*
 * Walks form records as bounded byte ranges, with the readers chained through tCurrent so that an
 * embedded record is checked against the one around it. The constructor fixes the range, and the
 * read methods pass through Take before they touch a field and move the position. Child hands an
 * embedded record to the factory while this reader is still current, which is what lets the nested
 * reader find its bounds. A fault travels outwards along the same chain. Readers must therefore be
 * destroyed in the reverse order of their creation.
 */
#include "client/forms/FmxRecordReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/TwControlFactory.h"
#include "platform/tools/diagnostics.h"

namespace {

constexpr const char* kComponent = "forms";
// Form units beyond this are taken as this, so that the pixel conversion
// stays far inside 32 bits.
constexpr uint32_t kMaxFormUnits = 0x00FFFFFF;

thread_local FmxRecordReader* tCurrent = nullptr;  // the innermost current record
thread_local std::string tLastError;

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Compares addresses as integers, since ordering pointers into unrelated memory has no defined
// result.
bool Inside(const void* p, const uint8_t* begin, const uint8_t* end) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    return at >= reinterpret_cast<uintptr_t>(begin) && at < reinterpret_cast<uintptr_t>(end);
}

}  // namespace

FmxRecordReader::FmxRecordReader(const TwResId& id, uint16_t type) : enclosing_(tCurrent) {
    // Becomes current before any check, so the destructor's restore is right even when a check
    // fails. After a failure pos_ stays null and reads give defaults.
    tCurrent = this;
    depth_ = enclosing_ != nullptr ? enclosing_->depth_ + 1 : 0;
    if (depth_ > kMaxDepth) {
        Fail("form records nest deeper than " + std::to_string(kMaxDepth));
        return;
    }
    const uint8_t* record = nullptr;
    size_t available = 0;
    if (id.resource != nullptr) {
        if (enclosing_ == nullptr || !Inside(id.resource, enclosing_->begin_, enclosing_->end_)) {
            Fail("an embedded form record lies outside the record holding it");
            return;
        }
        record = static_cast<const uint8_t*>(id.resource);
        available = static_cast<size_t>(enclosing_->end_ - record);
    } else {
        if (id.manager == nullptr) {
            Fail("no resource file to read form " + std::to_string(id.number) + " from");
            return;
        }
        const auto found = id.manager->Find(type, id.number);
        if (!found) {
            Fail("the resource file holds no form record " + std::to_string(id.number) + " of type " +
                 std::to_string(type));
            return;
        }
        // Only pointers into these bytes are kept, so the data must outlive the reader.
        record = found->data();
        available = found->size();
    }
    if (available < kHeaderSize) {
        Fail("a form record is cut short in its header");
        return;
    }
    // The size counts the header too: 6 is a record without parts, while 4, or 41 with 40 bytes
    // there, is refused.
    const size_t total = Le16(record + 4);
    if (total < kHeaderSize || total > available) {
        Fail("a form record's size (" + std::to_string(total) + ") does not fit the " + std::to_string(available) +
             " bytes there");
        return;
    }
    begin_ = record;
    end_ = record + total;
    pos_ = record + kHeaderSize;
}

FmxRecordReader::~FmxRecordReader() {
    tCurrent = enclosing_;
}

void FmxRecordReader::Fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    error_ = why;
    tLastError = why;
    // The recursion ends at the outermost reader or just below a BytesScope frame, and that reader
    // writes the one diagnostic. A frame is never marked as failed, so it can serve further
    // records.
    if (enclosing_ != nullptr && !enclosing_->IsFrame()) {
        enclosing_->Fail(why);
    } else if (!IsFrame()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "damaged form record: " + why);
    }
}

bool FmxRecordReader::Take(size_t n) {
    if (failed_ || pos_ == nullptr) return false;
    // Compares with the bytes left instead of forming pos_ + n, which could run past the buffer.
    // The position does not move here; callers advance it themselves.
    if (static_cast<size_t>(end_ - pos_) < n) {
        Fail("a form record is cut short");
        return false;
    }
    return true;
}

uint16_t FmxRecordReader::Word() {
    // A failed read gives 0, so a flags word then shows no bits and the optional fields are
    // skipped.
    if (!Take(2)) return 0;
    const uint16_t v = Le16(pos_);
    pos_ += 2;
    return v;
}

void FmxRecordReader::Skip(size_t n) {
    if (Take(n)) pos_ += n;
}

namespace {

int32_t ToPixels(uint32_t formUnits, bool vertical) {
    const auto v = static_cast<int32_t>(std::min(formUnits, kMaxFormUnits));
    const gui::Point p = FmxLogicToPixel(vertical ? gui::Point{0, v} : gui::Point{v, 0});
    return std::clamp(vertical ? p.y : p.x, 0, FmxRecordReader::kMaxPixels);
}

}  // namespace

int32_t FmxRecordReader::Size32(bool vertical) {
    // Two statements fix the reading order, which a single expression would not. Words 1 and 2
    // give 0x00010002, or 65538 form units.
    const uint32_t high = Word();
    const uint32_t low = Word();
    return failed_ ? 0 : ToPixels(high << 16 | low, vertical);
}

int32_t FmxRecordReader::Size16(bool vertical) {
    const uint16_t v = Word();
    return failed_ ? 0 : ToPixels(v, vertical);
}

binding::UString FmxRecordReader::Text() {
    if (!Take(1)) return {};
    const void* nul = std::memchr(pos_, 0, static_cast<size_t>(end_ - pos_));
    if (nul == nullptr) {
        Fail("a text runs past the form record's end");
        return {};
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - pos_);
    // A length of 2 or 3 takes 4 bytes and an empty text takes 2. The second Take catches a pad
    // byte that would lie past the end.
    const size_t taken = (length + 2) & ~size_t{1};  // the NUL, and a pad to even
    if (!Take(taken)) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(pos_), length);
    pos_ += taken;
    return binding::UString::FromBytes(bytes, binding::UString::kCharsetUtf8);
}

uint16_t FmxRecordReader::Count(size_t minItemSize) {
    const uint16_t n = Word();
    if (failed_) return 0;
    if (static_cast<size_t>(n) * minItemSize > static_cast<size_t>(end_ - pos_)) {
        Fail("a count of " + std::to_string(n) + " items runs past the form record's end");
        return 0;
    }
    return n;
}

std::vector<binding::UString> FmxRecordReader::TextList() {
    std::vector<binding::UString> texts;
    // The smallest text is an empty one: a NUL and its pad, 2 bytes.
    const uint16_t n = Count(2);
    for (uint16_t i = 0; i < n && !failed_; ++i) texts.push_back(Text());
    if (failed_) texts.clear();
    return texts;
}

std::unique_ptr<FmxControl> FmxRecordReader::Child(FmxControl* parent, FmxControlList& list,
                                                   FmxControlHandler* handler) {
    if (!Take(kHeaderSize)) return nullptr;
    const size_t total = Le16(pos_ + 4);
    if (total < kHeaderSize || total > static_cast<size_t>(end_ - pos_)) {
        Fail("an embedded form record's size (" + std::to_string(total) + ") runs past its container's end");
        return nullptr;
    }
    TwResId id(0);
    id.resource = pos_;
    id.number = 0;
    id.classType = TwResId::kTypeNotGiven;
    id.manager = nullptr;
    id.type = Le16(pos_ + 2);
    std::unique_ptr<FmxControl> control = TwControlFactory::Create(parent, list, handler, id);
    // A fault in the embedded record has already reached this reader through Fail, so the
    // half-built control is dropped here.
    if (failed_) return nullptr;
    // Moves by the size the record states, not by what its control read, so unread trailing parts
    // do not shift the next record.
    pos_ += total;
    return control;
}

std::string FmxRecordReader::GetLastError() {
    return tLastError;
}

FmxRecordReader::BytesScope::BytesScope(std::span<const uint8_t> bytes) {
    frame_.enclosing_ = tCurrent;
    // The frame adds no level of its own to the nesting depth.
    frame_.depth_ = tCurrent != nullptr ? tCurrent->depth_ : 0;
    frame_.begin_ = bytes.data();
    frame_.end_ = bytes.data() + bytes.size();
    tCurrent = &frame_;
}
