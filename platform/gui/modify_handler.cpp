#include "platform/gui/modify_handler.h"

#include <QLineEdit>
#include <QObject>

#include <utility>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

const char kModifyLink[] = "twModifyLink";

// Lives on the widget, so the connection goes with it.
struct ModifyLink : QObject {
    std::function<void()> handler;
};

}  // namespace

void SetModifyHandler(const Window& field, std::function<void()> handler) {
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(field));
    if (edit == nullptr) return;
    auto* link = edit->findChild<ModifyLink*>(kModifyLink, Qt::FindDirectChildrenOnly);
    if (link == nullptr) {
        link = new ModifyLink;
        link->setObjectName(kModifyLink);
        link->setParent(edit);
        QObject::connect(edit, &QLineEdit::textChanged, link, [link] {
            const std::function<void()> run = link->handler;  // the handler may replace itself
            if (run) run();
        });
    }
    link->handler = std::move(handler);
}

}  // namespace gui
