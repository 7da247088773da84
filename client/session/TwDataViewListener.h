// The owner of a client data view: told of every change the view applies to
// its items, on the thread that applies them (the GUI thread for live
// queries). Kinds are those of TwClientDataView.
#pragma once

#include <cstdint>

class TwClientDataView;
class TwObject;

class TwDataViewListener {
public:
    // Information text shown when a view is full.
    static constexpr uint16_t kViewFullText = 749;

    // item is null for kinds 64 (all items go) and 128 (loading complete).
    virtual void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) = 0;
    // The view holds the most items it can (65,535) and leaves further ones
    // out; told once per filling. Called while records are applied: an
    // owner shows nothing modal here. By default the user is told in an
    // information box shown once the records are applied.
    virtual void DataViewFull(TwClientDataView* view);

protected:
    ~TwDataViewListener() = default;
};
