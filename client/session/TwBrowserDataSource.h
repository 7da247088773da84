// What a list browser reads its rows through: an ordered set of objects of
// one class by 16-bit row index, whether a row or a cell may change, the
// insertions, removals and updates, and every change of the rows reported to
// one listener (the row model). Row and index arguments are 16-bit; 0xFFFF
// means none.
//
// The base has a virtual destructor: owners hold sources in std::unique_ptr
// and free them through the base.
#pragma once

#include <cstdint>

class TwObject;
class TwObjectClass;
class TwValueList;

// The kinds of a change notice, between a source and its row model and
// between the row model and its listeners.
namespace TwBrowserChange {
constexpr uint16_t kInserted = 4;    // after the rows exist
constexpr uint16_t kChanging = 8;    // before the values change
constexpr uint16_t kChanged = 16;    // after the values changed
constexpr uint16_t kRemoving = 32;   // before the rows disappear
constexpr uint16_t kResetting = 64;  // all rows go (index and count 0)
constexpr uint16_t kReloaded = 128;  // a complete reload ended (index and count 0)
}  // namespace TwBrowserChange

// The one listener of a source: (first row, row count, kind).
class TwBrowserSourceListener {
public:
    virtual void SourceChanged(uint16_t index, uint16_t count, uint16_t kind) = 0;

protected:
    ~TwBrowserSourceListener() = default;
};

class TwBrowserDataSource {
public:
    static constexpr uint16_t kNone = 0xFFFF;

    virtual ~TwBrowserDataSource() = default;

    // 1. Null stops the notices.
    virtual void SetListener(TwBrowserSourceListener* /*listener*/) {}
    // 2.
    virtual uint16_t GetRowCount() const = 0;
    // 3. kNone when the object is not a row (found by identity).
    virtual uint16_t IndexOf(const TwObject* object) const = 0;
    // 4. Null for an index past the end.
    virtual TwObject* GetRow(uint16_t index) const = 0;
    // 5. The class of every row object.
    virtual TwObjectClass* GetRowClass() const = 0;
    // 6. Whether UpdateRow may replace the row.
    virtual bool CanChangeRow(uint16_t /*index*/) const { return true; }
    // 7. A row was changed by a drop.
    virtual void RowChangeDone(uint16_t /*index*/) {}
    // 8.
    virtual bool CanRemoveRow(uint16_t /*index*/) const { return false; }
    // 9. handle is the property's index in the row class.
    virtual bool IsCellEditable(uint16_t /*handle*/, uint16_t /*index*/) const { return false; }
    // 10. A row made of the named properties of data (TwPropertyName list).
    virtual void InsertRow(const TwObject& /*data*/, const TwValueList& /*names*/) {}
    // 11.
    virtual void RemoveRow(uint16_t /*index*/) {}
    // 12.
    virtual void UpdateRow(uint16_t /*index*/, const TwObject& /*data*/) {}
};
