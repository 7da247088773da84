#include "platform/gui/destroy_notice.h"

#include <QObject>
#include <QWidget>

#include "platform/gui/window_slot.h"

namespace gui {

DestroyNotice::DestroyNotice(const Window& window, std::function<void()> notice)
    : notice_(std::make_shared<std::function<void()>>(std::move(notice))) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr) return;
    // The connection outlives this object harmlessly: it holds the notice
    // only weakly and finds it empty after Cancel.
    std::weak_ptr<std::function<void()>> weak = notice_;
    QObject::connect(widget, &QObject::destroyed, [weak] {
        if (const auto notice = weak.lock(); notice && *notice) {
            const std::function<void()> run = std::exchange(*notice, nullptr);
            run();
        }
    });
}

DestroyNotice::~DestroyNotice() {
    Cancel();
}

void DestroyNotice::Cancel() {
    if (notice_) *notice_ = nullptr;
}

}  // namespace gui
