/*
 * Shows one address-book table in a browse box and lets its rows be dragged out. Opening checks
 * the address against the configuration folder, reads the table into a snapshot and only then
 * replaces what the box held. The box paints by calling back: it seeks a row, then has that row's
 * fields drawn from the snapshot, so painting needs no database. Box rows count from 0, while
 * column ids and the row numbers in a drag count from 1. A start-drag command from the box runs
 * the same drag routine that callers can use directly.
 */
#include "tidewell/TidewellAddressPane.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/database_engine.h"
#include "platform/db/table_address.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/output_device.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"

namespace {

constexpr char kComponent[] = "tidewell";
constexpr char kFieldSeparator = '\v';
constexpr int32_t kFieldMargin = 3;

// What a person reads over the column of each address-book field.
struct FieldTitle {
    std::string_view field;
    std::string_view title;
};
constexpr FieldTitle kFieldTitles[] = {
    {"FirstName", "First Name"}, {"LastName", "Last Name"}, {"EMail", "E-mail"},
    {"CalendarURL", "Calendar"}, {"InviteParticipant", "Invite"},
};

// The title over a table's column: that of the field the mapping
// ("Field:column;...") puts in it, else the column's name with its words
// apart ("HomePhone", "home_phone": "Home Phone", "home phone").
std::string ColumnTitle(std::string_view column, std::string_view mapping) {
    // The last pair needs no semicolon after it, because a failed find is clamped to the mapping's
    // length. With "EMail:mail;LastName:name" and the column "name", the second pass matches and
    // gives "Last Name". A matching field that kFieldTitles does not list lets the search go on,
    // and an empty mapping falls through to the column's own name.
    for (size_t from = 0; from <= mapping.size();) {
        const size_t end = std::min(mapping.find(';', from), mapping.size());
        const std::string_view pair = mapping.substr(from, end - from);
        const size_t colon = pair.find(':');
        if (colon != std::string_view::npos && pair.substr(colon + 1) == column) {
            for (const FieldTitle& known : kFieldTitles) {
                if (known.field == pair.substr(0, colon)) return std::string(known.title);
            }
        }
        from = end + 1;
    }
    std::string title;
    for (size_t i = 0; i < column.size(); ++i) {
        const char c = column[i];
        const bool upper = c >= 'A' && c <= 'Z';
        // A space goes in only where a capital follows a lower-case letter, so a run of capitals
        // stays whole: "CalendarURL" becomes "Calendar URL". Underscores turn into spaces without
        // raising the next letter, so "home_phone" ends as "Home phone".
        const bool afterLower = i > 0 && column[i - 1] >= 'a' && column[i - 1] <= 'z';
        if (upper && afterLower) title += ' ';
        title += c == '_' ? ' ' : c;
    }
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

std::filesystem::path ConfigFolder() {
    if (const tools::PathSettings* settings = tools::GetPathSettings()) {
        if (std::optional<std::string> configured = settings->GetPath(tools::kPathConfiguration)) return *configured;
    }
    return db::DatabaseEngine::DefaultConfigFolder();
}

// Address-book rows as they travel: data source, table, no command type,
// no statement, then the row numbers from 1.
class RowsObject final : public gui::DataObject {
public:
    explicit RowsObject(std::string text)
        : formats_{gui::RegisterFormat(gui::kDatabaseRowsFormat)}, text_(std::move(text)) {}

    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    bool GetData(gui::DataRequest& request) override {
        // The object offers a single format, so a request for another one is refused and its bytes
        // stay untouched.
        if (request.format != formats_.front()) return false;
        request.bytes = text_;
        return true;
    }

private:
    std::vector<uint32_t> formats_;
    std::string text_;
};

}  // namespace

TidewellAddressPane::TidewellAddressPane(const gui::Window& parent)
    : box_(std::make_unique<gui::BrowseBox>(parent, 0, static_cast<gui::BrowseBoxOwner&>(*this))) {
    box_->CreateHeaderBar();
    box_->SetMode(gui::BrowseBox::kModeMultiSelection | gui::BrowseBox::kModeScrollColumns);
    gui::Window(box_->GetWindow()).Show(false);
}

TidewellAddressPane::~TidewellAddressPane() = default;

bool TidewellAddressPane::Open(const binding::UString& url) {
    const std::optional<db::TableAddress> address = db::ParseTableAddress(binding::Narrow(url));
    if (!address) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the beamer shows only address-book tables");
        return false;
    }
    // Only the configuration's own address books: an address cannot point
    // the beamer at another file.
    const db::DatabaseEngine engine(ConfigFolder());
    const std::optional<std::string> source = engine.DefaultWorkspace().FindDataSource(address->path);
    if (!source) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the beamer shows no table outside the address-book folder");
        return false;
    }
    // The table is read into a local first: a failed read returns with snapshot_, source_ and
    // table_ as they were, so a table already open stays usable.
    db::TableSnapshot snapshot;
    if (db::ReadTableSnapshot(address->path, address->table, snapshot) != db::DbStatus::kOk) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the address-book table " + address->table + " of " + address->path + " cannot be read");
        return false;
    }
    if (snapshot.cut) {
        tools::Diagnose(tools::DiagnosticLevel::kInfo, kComponent,
                        "the address-book table " + address->table + " is shown in part");
    }

    // Updates are held off while box and snapshot change together. The old rows and columns go
    // before snapshot_ is replaced, and the new rows are announced only after it, so that the row
    // count matches the data PaintField reads.
    box_->SetUpdateMode(false);
    box_->Clear();
    box_->RemoveColumns();
    source_ = *source;
    table_ = address->table;
    snapshot_ = std::move(snapshot);
    const gui::OutputDevice measure(box_->GetDataWindow());
    const tools::PathSettings* settings = tools::GetPathSettings();
    const std::string mapping =
        settings != nullptr ? settings->GetPath(tools::kPathAddressBookColumns).value_or(std::string()) : std::string();
    // Column i gets the id i + 1, which PaintField turns back into an index. Measuring counts on
    // each sampled row having a text for each column.
    for (size_t i = 0; i < snapshot_.columns.size(); ++i) {
        const std::string title = ColumnTitle(snapshot_.columns[i], mapping);
        int32_t width = measure.GetTextSize(title).width;
        for (size_t r = 0; r < snapshot_.rows.size() && r < kMeasuredRows; ++r) {
            width = std::max(width, measure.GetTextSize(snapshot_.rows[r][i]).width);
        }
        // The allowance is 12 with a margin of 3, twice what PaintField takes off both sides. A
        // text 100 wide gives 112; one of 40 gives 52 and is raised to 60; one of 300 gives 312
        // and is held to 240.
        width = std::clamp(width + 4 * kFieldMargin, kMinColumnWidth, kMaxColumnWidth);
        (void)box_->InsertDataColumn(static_cast<uint16_t>(i + 1), title, width, 0);
    }
    box_->RowsInserted(0, static_cast<int32_t>(snapshot_.rows.size()), false);
    box_->SetUpdateMode(true);
    gui::Window(box_->GetWindow()).Show();
    open_ = true;
    return true;
}

uint8_t TidewellAddressPane::DragRows() {
    if (!open_) return 0;
    // The third and fourth fields stay empty. With "|" for the separator, source "Book", table
    // "people" and the box rows 0 and 2 travel as "Book|people|||1|3".
    std::string text = source_ + kFieldSeparator + table_ + kFieldSeparator + kFieldSeparator;
    size_t count = 0;
    const auto add = [&](int32_t row) {
        text += kFieldSeparator + std::to_string(row + 1);
        ++count;
    };
    // A selection beyond kMaxDraggedRows is cut to its topmost rows.
    for (int32_t row = 0; row < box_->GetRowCount() && count < kMaxDraggedRows; ++row) {
        if (box_->IsRowSelected(row)) add(row);
    }
    if (count == 0 && box_->GetCurRow() != gui::BrowseBox::kNoRow) add(box_->GetCurRow());
    if (count == 0) return 0;
    // The object lives on the stack and serves requests only until StartDrag returns.
    RowsObject object(std::move(text));
    return gui::StartDrag(box_->GetDataWindow(), object, gui::kDropCopy | gui::kDropLink);
}

bool TidewellAddressPane::SeekRow(int32_t row) {
    // A row outside the snapshot is remembered as -1, which makes PaintField draw nothing.
    paintRow_ = row >= 0 && static_cast<size_t>(row) < snapshot_.rows.size() ? row : -1;
    return paintRow_ >= 0;
}

void TidewellAddressPane::PaintField(gui::OutputDevice& device, const gui::Rect& rect, uint16_t columnId) {
    if (paintRow_ < 0 || columnId == 0) return;
    const std::vector<std::string>& row = snapshot_.rows[static_cast<size_t>(paintRow_)];
    if (columnId > row.size()) return;
    gui::Rect inner = rect;
    inner.left += kFieldMargin;
    inner.right -= kFieldMargin;
    device.DrawText(inner, row[columnId - 1u], gui::kTextLeft | gui::kTextVCenter | gui::kTextEllipsis);
}

bool TidewellAddressPane::DataEvent(const gui::Event& event) {
    // The command counts as handled even when there was nothing to drag or no target took the
    // rows.
    if (event.kind == gui::EventKind::kCommand && event.command.code == gui::kCommandStartDrag) {
        (void)DragRows();
        return true;
    }
    return false;
}
