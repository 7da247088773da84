// A participant's work times for the busy view: a live query on the user
// record behind the participant's calendar URL, asked on the participant's
// own server, holding the record's time modifiers of type 1. Without a
// configured server for the URL, or without such a user, there is no query
// and no work time.
#pragma once

#include <vector>

#include "client/itemforms/TwBusyDataListener.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwDataViewListener.h"
#include "core/items/TwTimeModifier.h"
#include "platform/binding/ustring.h"

class TwParticipantWorkTimes : public TwDataViewListener {
public:
    // The modifier type that marks work time.
    static constexpr uint16_t kWorkTime = 1;

    explicit TwParticipantWorkTimes(TwBusyDataListener* listener) : listener_(listener) {}
    virtual ~TwParticipantWorkTimes();
    TwParticipantWorkTimes(const TwParticipantWorkTimes&) = delete;
    TwParticipantWorkTimes& operator=(const TwParticipantWorkTimes&) = delete;

    void Open(const binding::UString& calendarUrl);
    void Close();

    virtual void OnChange(TwClientDataView* view, TwObject* item, uint32_t kind);
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override { OnChange(view, item, kind); }
    void DataViewFull(TwClientDataView*) override {}

    TwClientDataView* GetQuery() const { return query_; }
    const std::vector<TwTimeModifier>& GetTimeModifiers() const { return modifiers_; }

private:
    TwBusyDataListener* listener_;       // not owned
    TwClientDataView* query_ = nullptr;  // closed, never deleted, by the holder
    std::vector<TwTimeModifier> modifiers_;
};
