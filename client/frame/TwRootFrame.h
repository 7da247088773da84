// The root frame of one top window (the standalone window or the desktop's
// task window): it belongs to one server connection and one environment
// and carries the window's dispatch chain, on which every other frame of
// the window puts its shared chain. The window classes derive from it and
// give it its window.
#pragma once

#include <cstdint>
#include <memory>

#include "client/frame/TwFrame.h"
#include "platform/binding/reference.h"

class TwServerConnection;

class TwRootFrame : public TwFrame {
public:
    static constexpr const char16_t* kTaskName = u"task";

    // environment must outlive the frame; the data view comes from
    // connection (which may ask the user to log in), none without one.
    TwRootFrame(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection);
    // Deletes the component first (its frames leave the window chain),
    // then the window chain.
    ~TwRootFrame() override;

    // The window's own commands first (they are carried out by the window
    // classes), then as every frame.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    bool IsTopLevel() const override { return true; }
    // The desktop's progress indicator; none here.
    virtual void GetProgressIndicator(binding::Reference<binding::XInterface>& /*out*/) {}
    // The desktop's object bar from a resource id; nothing here.
    virtual void SetObjectBar(uint16_t /*resId*/) {}

    const std::shared_ptr<TwServerConnection>& GetServerConnection() const { return connection_; }

protected:
    TwEnvironmentOptions* GetEnvironment() override { return &environment_; }

private:
    TwEnvironmentOptions& environment_;
    std::shared_ptr<TwServerConnection> connection_;
    std::unique_ptr<TwDispatchChain> windowChain_;  // owner: the frame's chain
};
