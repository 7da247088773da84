// The owner of a client data view: told of every change the view applies to
// its items, on the thread that applies them (the GUI thread for live
// queries). Kinds are those of TwClientDataView.
#pragma once

#include <cstdint>

class TwClientDataView;
class TwObject;

class TwDataViewListener {
public:
    // item is null for kinds 64 (all items go) and 128 (loading complete).
    virtual void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) = 0;

protected:
    ~TwDataViewListener() = default;
};
