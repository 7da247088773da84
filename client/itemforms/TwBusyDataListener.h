// What the busy view hears from the queries of its rows: the change kinds of
// a client data view, for a busy-range query or a work-time query.
#pragma once

#include <cstdint>

class TwClientDataView;
class TwObject;

class TwBusyDataListener {
public:
    virtual void OnBusyDataChanged(TwClientDataView* view, TwObject* item, uint32_t kind) = 0;

protected:
    ~TwBusyDataListener() = default;
};
