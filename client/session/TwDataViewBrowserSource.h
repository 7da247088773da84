// A browser source over the items of a client data view (the objects of one
// server container). Changes are not made here: they go to the server
// through the client's one writer (EventWriter), and the rows change when the
// view applies the server's change records and tells this source, its one
// listener. The view is not
// owned; the source leaves it without a listener when it goes.
//
// "AccessMode" of a row decides what the browser offers: bit 0x100 removal;
// the two low bits editing (3 every property, 2 only the completion ones).
// The server decides again when the change arrives.
#pragma once

#include <cstdint>

#include "client/session/EventWriter.h"
#include "client/session/TwBrowserDataSource.h"
#include "client/session/TwDataViewListener.h"

class TwClientDataView;
class TwObject;
class TwObjectClass;
class TwValueList;

class TwDataViewBrowserSource final : public TwBrowserDataSource, private TwDataViewListener {
public:
    // Becomes the view's listener, replacing any earlier one.
    explicit TwDataViewBrowserSource(TwClientDataView* view);
    ~TwDataViewBrowserSource() override;
    TwDataViewBrowserSource(const TwDataViewBrowserSource&) = delete;
    TwDataViewBrowserSource& operator=(const TwDataViewBrowserSource&) = delete;

    void SetListener(TwBrowserSourceListener* listener) override { listener_ = listener; }
    uint16_t GetRowCount() const override;
    uint16_t IndexOf(const TwObject* object) const override;
    TwObject* GetRow(uint16_t index) const override;
    TwObjectClass* GetRowClass() const override;
    bool CanRemoveRow(uint16_t index) const override;
    bool IsCellEditable(uint16_t handle, uint16_t index) const override;
    // Each sends one record to the server through the one writer (updates
    // only with a real change); its exceptions pass through, named.
    void InsertRow(const TwObject& data, const TwValueList& names) override;
    void RemoveRow(uint16_t index) override;
    void UpdateRow(uint16_t index, const TwObject& data) override;

private:
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;
    // False when the row has no "AccessMode" that reads as 16-bit.
    bool ReadAccessMode(uint16_t index, uint16_t& mode) const;
    EventWriter Writer() const;

    TwBrowserSourceListener* listener_ = nullptr;  // not owned
    uint16_t accessModeHandle_ = kNone;
    TwClientDataView* view_;  // not owned
};
