// The listener of one live query of a client data view. It carries the
// generation the view gave that query and hands the records on tagged with
// it, until the view detaches it (on refresh or close); then it drops them.
// So records of a released query that the server still sends never reach
// the view.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/remote/XQueryListener.h"
#include "platform/binding/remote_object.h"

class TwClientDataView;

class TwClientQueryListener final : public binding::RemoteObject, public XQueryListener {
public:
    TwClientQueryListener(TwClientDataView* view, uint32_t generation) : view_(view), generation_(generation) {}

    // Answers XQueryListener; the base answers the rest.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    void updateQuery(const TwPropertySetUpdateList& changes) override;
    void disposing(const binding::EventObject&) override {}

    // No record reaches the view after this returns; a delivery in progress
    // is waited for.
    void Detach();
    uint32_t GetGeneration() const { return generation_; }

private:
    ~TwClientQueryListener() override = default;

    std::mutex mutex_;
    TwClientDataView* view_;  // not owned; guarded by mutex_, null once detached
    const uint32_t generation_;
};
