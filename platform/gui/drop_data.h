// Data that a drag or the clipboard carries, as the client sees it: formats
// known by name (each name one id, the same on every call) and mapped to one
// MIME type each, the entries of a drop (format, text, bookmark), the drop
// event (the action, whether the receiver may choose it, the actions the
// source allows), and the data requests of an object offered for a drag or
// the clipboard. Dropped data is untrusted: texts are capped when a drop is
// read from Qt, and nothing here acts on them.
//
// GUI thread only: the format table is not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/geometry.h"

namespace gui {

// Predefined formats.
constexpr uint32_t kFormatText = 1;      // plain text
constexpr uint32_t kFormatFileName = 5;  // a file's path

// Names of the formats the client offers or takes.
inline constexpr char kScheduleItemFormat[] = "ScheduleItem";
inline constexpr char kVCalendarFormat[] = "+//ISBN 1-887687-00-9::versit::PDI//vCalendar";
inline constexpr char kDatabaseRowsFormat[] = "QDM-DATAFORMAT";
inline constexpr char kBookmarkFormat[] = "Bookmark";

// The id of a format name, registered on first use; never 0 and never one
// of the predefined ids.
uint32_t RegisterFormat(std::string_view name);
// The MIME type of a format id; empty for an id nobody registered.
std::string GetFormatMimeType(uint32_t format);
// The format of a MIME type; 0 when none maps to it.
uint32_t FindFormatOfMimeType(std::string_view mimeType);
// The bookmark formats, in their fixed order.
std::vector<uint32_t> GetBookmarkFormats();

// The most bytes one entry of a drop or paste may hold. A longer one is
// never cut: it is left out, and the drop's refused list says why.
constexpr size_t kMaxDropText = 8u << 20;
// A drop is read with at most this many entries.
constexpr size_t kMaxDropEntries = 64;

// Why an entry of format with size bytes is left out of a drop; empty when
// it fits.
std::string WhyTooLong(uint32_t format, size_t size);

struct Bookmark {
    std::string address;
    std::string description;
};

// One entry of a drop: its format, the data as text, and, for a bookmark
// format, the bookmark.
struct DropEntry {
    uint32_t format = 0;
    std::string text;
    std::optional<Bookmark> bookmark;
};

struct DropData {
    std::vector<DropEntry> entries;
    // Why entries were left out (bookmarks that could not be read, data
    // longer than kMaxDropText), at most kMaxDropEntries of them.
    std::vector<std::string> refused;
};

// Drop actions; a source allows a mask of them.
constexpr uint8_t kDropMove = 1;
constexpr uint8_t kDropCopy = 2;
constexpr uint8_t kDropLink = 4;
// Not a user's choice: no Qt action maps to it, so only a scripted drag
// reports it. The month view cancels its drag preview on it.
constexpr uint8_t kDropRefused = 16;

class DropEvent {
public:
    DropEvent(std::shared_ptr<const DropData> data, uint8_t action, bool receiverMayChoose, uint8_t sourceActions)
        : data_(std::move(data)), action_(action), receiverMayChoose_(receiverMayChoose),
          sourceActions_(sourceActions) {}

    // The drop's data, or null; each call counts as one read.
    std::shared_ptr<const DropData> GetData() const {
        ++reads_;
        return data_;
    }
    uint32_t GetReadCount() const { return reads_; }

    // Where the pointer is, in the pixels of the window the event goes to.
    Point GetPosition() const { return position_; }
    void SetPosition(Point position) { position_ = position; }

    uint8_t GetAction() const { return action_; }
    void SetAction(uint8_t action) { action_ = action; }
    bool ReceiverMayChoose() const { return receiverMayChoose_; }
    bool SourceAllows(uint8_t action) const { return (sourceActions_ & action) != 0; }

    // A drag-over call that tells the pointer left the window: the
    // receiver takes away what it showed.
    bool IsLeaving() const { return leaving_; }
    void SetLeaving(bool leaving) { leaving_ = leaving; }
    // The buttons and modifiers (event.h codes) the running drag holds.
    uint16_t GetDragCode() const { return dragCode_; }
    void SetDragCode(uint16_t code) { dragCode_ = code; }

private:
    std::shared_ptr<const DropData> data_;
    uint8_t action_;
    bool receiverMayChoose_;
    uint8_t sourceActions_;
    mutable uint32_t reads_ = 0;
    Point position_;
    bool leaving_ = false;
    uint16_t dragCode_ = 0;
};

// A request for the data of one format, filled by the object offered.
struct DataRequest {
    uint32_t format = 0;
    std::string bytes;               // text or bytes
    std::optional<Bookmark> bookmark;  // for a bookmark format
};

// An object offered for a drag or the clipboard.
class DataObject {
public:
    virtual ~DataObject() = default;
    // The offered formats.
    virtual const std::vector<uint32_t>& GetFormats() = 0;
    // True when request was given the data of its format.
    virtual bool GetData(DataRequest& request) = 0;
};

// A bookmark as it travels: its address, a line feed, its description, in
// UTF-8.
std::string EncodeBookmark(const Bookmark& bookmark);
// Reads that form (bytes that are no UTF-8 as U+FFFD), or the UTF-16 one
// other programs drop, up to its first zero unit: told by its byte-order
// mark (FF FE little-endian, FE FF big-endian; no part of the address), else
// by a zero byte, the byte order then guessed from where the zero bytes
// sit (high bytes of ASCII text are zero; little-endian on a tie). A last
// odd byte of UTF-16 is no character and is left out. Nothing, with why,
// for text over kMaxDropText, no address, an address with a control
// character or one that is no URL ("scheme:rest"; the client's own
// component URLs start with a "." before the scheme).
std::optional<Bookmark> DecodeBookmark(std::string_view bytes, std::string& why);

// The name the mail address stands for: the display name of
// "Name <address>", else the part before "@", else the text.
std::string GetMailAddressName(std::string_view address);

}  // namespace gui
