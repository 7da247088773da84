/*
 * Carries data objects to the system clipboard and back as Qt MIME data, starting the application
 * before Qt's clipboard is asked for.
 */
#include "platform/gui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/gui/application.h"
#include "platform/gui/drop_mime.h"

namespace gui {

namespace {

bool refused = false;  // GUI thread

}  // namespace

bool PutOnClipboard(DataObject& object) {
    Application::Start();
    if (refused) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    std::unique_ptr<QMimeData> mime = MakeMimeData(object);
    // Tested before the clipboard is touched, so an object without formats leaves its contents
    // alone.
    if (mime->formats().isEmpty()) return false;
    // Serves only the identity test below; after release the clipboard may delete the object.
    const QMimeData* offered = mime.get();
    clipboard->setMimeData(mime.release());  // the clipboard owns it now
    return clipboard->mimeData() == offered;
}

std::shared_ptr<DropData> ReadClipboard() {
    Application::Start();
    if (refused) return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? ReadDropData(clipboard->mimeData()) : nullptr;
}

namespace test {

void RefuseClipboard(bool refuse) { refused = refuse; }

}  // namespace test

}  // namespace gui
