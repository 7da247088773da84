// A browser source over the objects of an in-memory value list: changes are
// made on the list at once and reported synchronously. The list is not owned
// (its creator frees it, after the source).
#pragma once

#include <cstdint>

#include "client/session/TwBrowserDataSource.h"

class TwObject;
class TwObjectClass;
class TwValueList;

class TwValueListBrowserSource : public TwBrowserDataSource {
public:
    // The list's element type must be an object class.
    explicit TwValueListBrowserSource(TwValueList* list);

    void SetListener(TwBrowserSourceListener* listener) override { listener_ = listener; }
    uint16_t GetRowCount() const override;
    uint16_t IndexOf(const TwObject* object) const override;
    TwObject* GetRow(uint16_t index) const override;
    TwObjectClass* GetRowClass() const override { return class_; }
    bool CanChangeRow(uint16_t /*index*/) const override { return true; }
    bool CanRemoveRow(uint16_t /*index*/) const override { return true; }
    bool IsCellEditable(uint16_t /*handle*/, uint16_t /*index*/) const override { return true; }
    // Appends a default row with the named properties of data.
    void InsertRow(const TwObject& data, const TwValueList& names) override;
    // Reports the removal while the row still exists, then deletes it.
    void RemoveRow(uint16_t index) override;
    // Nothing happens, and nothing is reported, for an equal object.
    void UpdateRow(uint16_t index, const TwObject& data) override;

private:
    void Tell(uint16_t index, uint16_t count, uint16_t kind);

    TwValueList* list_;                            // not owned
    TwObjectClass* class_ = nullptr;               // the list's element class
    TwBrowserSourceListener* listener_ = nullptr;  // not owned
};
