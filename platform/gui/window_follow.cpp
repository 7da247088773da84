/*
 * Switches a window's repainting and keeps a client window at its host's output size through an
 * event filter on the host's widget. The filter object sizes the client once when it is made and
 * again after each resize it sees, and looks the client's widget up anew each time, so a deleted
 * client is passed over.
 */
#include "platform/gui/window_follow.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <utility>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Lives on the host's widget and goes with it.
class SizeFollower final : public QObject {
public:
    SizeFollower(QWidget* hostWidget, Window client, Window host)
        : QObject(hostWidget), client_(std::move(client)), host_(std::move(host)) {
        hostWidget->installEventFilter(this);
        Follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize && watched == WidgetOf(host_)) Follow();
        // The resize is only watched, never consumed: the host's widget still has to handle it.
        return false;
    }

private:
    void Follow() {
        if (WidgetOf(client_) == nullptr) return;
        const Size size = host_.GetOutputSize();
        client_.SetPosSize(0, 0, size.width, size.height);
    }

    Window client_;
    Window host_;
};

}  // namespace

void SetRepaint(const Window& window, bool on) {
    if (QWidget* w = WidgetOf(window)) w->setUpdatesEnabled(on);
}

bool IsRepaintOn(const Window& window) {
    QWidget* w = WidgetOf(window);
    return w != nullptr && w->updatesEnabled();
}

void FollowOutputSize(const Window& client, const Window& host) {
    QWidget* hostWidget = WidgetOf(host);
    if (hostWidget == nullptr || WidgetOf(client) == nullptr) return;
    // Qt's parent link deletes the follower, so no pointer to it is kept.
    new SizeFollower(hostWidget, client, host);  // owned by the host's widget
}

}  // namespace gui
