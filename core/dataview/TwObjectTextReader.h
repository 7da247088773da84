// Objects from the object text format: each "Begin:" opens a record and its
// "End:" closes it; every line in between sets one property of the record by
// name, and records nest for properties that hold objects or lists of them.
// ReadObject fills one given object; ImportToDataView makes each top-level
// record a new object and sends it to a data view as an insert (or update).
//
// Text the system never writes is skipped, never raised: a record of an
// unknown class or property, a property the class lacks, an "End" without
// its "Begin", a line outside any record, a value of a type the format does
// not carry, records nested deeper than kMaxDepth. The reader only ever
// reaches objects through its own stack, whose entries stay valid: list
// entries never move and nothing is removed while they are open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertyLineParser.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"
#include "platform/tools/stream.h"

// What an import may do. A top-level record whose name (the "Begin" value)
// is not listed is skipped, as is one that asks for another user's calendar
// ("user") or for an update when those are not allowed. What is sent goes
// through the data view's own rights checks besides.
struct TwTextImportScope {
    std::vector<binding::UString> recordNames;  // e.g. "TimeZones"
    bool allowUser = false;
    bool allowUpdate = false;

    // Time zones into TimeZones, inserts only: the default-data import.
    static TwTextImportScope TimeZones();
};

class TwObjectTextReader final : public TwPropertyLineHandler {
public:
    static constexpr size_t kMaxDepth = 32;
    static constexpr uint32_t kBlockSize = 8192;
    // The error of a date or time value of the wrong form.
    static constexpr uint32_t kBadValue = 525;

    // Counts of one import.
    struct ImportResult {
        uint32_t sent = 0;     // records handed to the data view
        uint32_t skipped = 0;  // records left out (unknown, not allowed)
        uint32_t refused = 0;  // records the data view refused with an exception
        uint32_t skippedLines = 0;
    };

    // Fills target from the records of stream; creates nothing.
    static void ReadObject(tools::Stream& stream, TwObject& target);
    // Sends every top-level record that scope allows to view.
    static ImportResult ImportToDataView(tools::Stream& stream, const binding::Reference<XRemoteScheduleDataView>& view,
                                         const TwTextImportScope& scope);
    // Feeds stream to a new line parser for reader, in blocks of kBlockSize,
    // until the stream ends or fails.
    static void ParseStream(TwObjectTextReader& reader, tools::Stream& stream);

    // The value forms. 0 on success, else kBadValue and the value unchanged.
    // A date is exactly YYYYMMDD. A time is HHMMSS, then optionally "Z"
    // (UTC), or a sign and the offset HHMM: the time becomes UTC, and
    // dayCarry (when given) the days it moved across midnight.
    static uint32_t ParseDateValue(std::string_view text, tools::Date& date);
    static uint32_t ParseTimeValue(std::string_view text, tools::Time& time, int32_t* dayCarry = nullptr);

    // The two-digit code of the user-interface language ("01" English,
    // "49" German, ...): the one set, else made once from the process's
    // locale setting.
    static std::string GetLanguageCode();
    // Empty forgets a code set before.
    static void SetLanguageCode(std::string code);

    void HandleValue(std::string_view name, const std::vector<TwPropertyParam>& params, std::string_view value,
                     bool complete) override;

private:
    // The entry of one open record; object null for a record being skipped.
    struct Frame {
        TwObject* object = nullptr;
        TwObject::Ptr owned;  // a top-level record's object in data-view mode
        TwObject::Ptr defaults;  // what owned started as
    };

    TwObjectTextReader(TwObject* target, binding::Reference<XRemoteScheduleDataView> view,
                       const TwTextImportScope* scope);

    void Begin(const std::vector<TwPropertyParam>& params, std::string_view value);
    void BeginTopLevel(const std::vector<TwPropertyParam>& params, std::string_view value);
    void End();
    void SendRecord(Frame& frame);
    void SetProperty(std::string_view name, std::string_view value);
    // The depth of open records, those beyond kMaxDepth included.
    size_t Depth() const { return stack_.size() + overflow_; }

    std::vector<Frame> stack_;
    size_t overflow_ = 0;  // records opened beyond kMaxDepth
    TwObject* target_ = nullptr;
    binding::UString containerUid_;
    binding::UString containerPath_;
    bool update_ = false;
    binding::Reference<XRemoteScheduleDataView> view_;
    const TwTextImportScope* scope_ = nullptr;
    ImportResult result_;
};
