/*
 * Gathers filters, title and extra controls ahead of time and builds a QFileDialog from them only
 * inside Execute, which blocks until the user is done and leaves the answer in path_, empty for
 * cancel. The extra area is a window this object owns: it is lent to the Qt dialog while that runs
 * and taken back before the dialog is destroyed. With the test hooks on, Execute runs the next
 * queued script and takes a prepared answer instead.
 */
#include "platform/gui/file_dialog.h"

#include <QFileDialog>
#include <QGridLayout>

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/tracking.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

struct ScriptQueue {
    std::mutex lock;
    std::deque<std::function<void(FileDialog&)>> scripts;  // guarded by lock
};

ScriptQueue& Scripts() {
    static ScriptQueue queue;
    return queue;
}

std::function<void(FileDialog&)> TakeScript() {
    ScriptQueue& queue = Scripts();
    // The lock covers only the queue; the script runs after it is released, so a script may itself
    // queue another.
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.scripts.empty()) return {};
    std::function<void(FileDialog&)> script = std::move(queue.scripts.front());
    queue.scripts.pop_front();
    return script;
}

}  // namespace

namespace test {
void ScriptFileDialog(std::function<void(FileDialog& dialog)> script) {
    ScriptQueue& queue = Scripts();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.scripts.push_back(std::move(script));
}
}  // namespace test

FileDialog::FileDialog(const Window& parent, uint32_t style) : parent_(parent), style_(style) {}

FileDialog::~FileDialog() {
    window_.Destroy();  // the extra controls go with it
}

void FileDialog::AddFilter(std::string_view name, std::string_view pattern) {
    (void)pattern;  // the name carries it, as Qt reads it from there
    filterNames_.emplace_back(name);
    // The first filter added becomes current, so a list of filters starts with a selection.
    if (current_.empty()) current_ = filterNames_.back();
}

void FileDialog::SetCurrentFilter(std::string_view name) {
    for (const std::string& known : filterNames_) {
        if (known == name) current_ = known;
    }
}

void FileDialog::ChooseFilter(std::string_view name) {
    const std::string before = current_;
    SetCurrentFilter(name);
    // Choosing the filter that is already current, or an unknown name, leaves current_ as it was
    // and the handler silent.
    if (current_ != before && filterChanged_) filterChanged_(current_);
}

Window FileDialog::GetWindow() {
    // Made without a parent, since the Qt dialog that will hold it exists only during Execute.
    if (window_.IsEmpty()) window_ = Window::Create(WindowKind::kChild, Window(), 0);
    return window_;
}

void FileDialog::SetExtraControls(std::vector<Window> controls) {
    extras_ = std::move(controls);
    FitExtraArea();
}

// Sizes the area to the farthest right and bottom edges: controls at x 10, width 80 and at x 50,
// width 60 need 110 pixels. It measures once, so controls moved later need SetExtraControls again.
void FileDialog::FitExtraArea() {
    int32_t width = 0;
    int32_t height = 0;
    for (const Window& control : extras_) {
        const Point at = control.GetPos();
        const Size size = control.GetSize();
        width = std::max(width, at.x + size.width);
        height = std::max(height, at.y + size.height);
    }
    // GetWindow makes window_ if there is none yet, so the next line can use it directly. The
    // minimum keeps the dialog's layout from squeezing the area.
    if (QWidget* area = WidgetOf(GetWindow())) area->setMinimumSize(width, height);
    window_.SetPosSize(0, 0, width, height, kPosSizeSize);
}

std::string FileDialog::FilterText() const {
    // The plain filter counts only while no named filter was added.
    if (filterNames_.empty()) return filter_;
    std::string text;
    for (const std::string& name : filterNames_) {
        if (!text.empty()) text += ";;";
        text += name;
    }
    return text;
}

bool FileDialog::Execute() {
    path_.clear();
    if (test::IsEnabled()) {
        // The script goes first because it may change the filters that FilterText reports on the
        // next line.
        if (const std::function<void(FileDialog&)> script = TakeScript()) script(*this);
        path_ = test::detail::TakeFileDialogAnswer(style_, FilterText(), title_);
        return !path_.empty();
    }
    if (!Application::CheckGuiThread("a file dialog")) return false;
    const bool open = (style_ & kFileDialogOpen) != 0 && (style_ & kFileDialogSave) == 0;
    QString chosen;
    {
        const BusyScope busy;
        const GlobalLockRelease letGo;  // the dialog's loop takes it per event
        CancelTracking();               // else its grab keeps the dialog's clicks
        QFileDialog dialog(WidgetOf(parent_), QString::fromStdString(title_));
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (const std::string filters = FilterText(); !filters.empty()) {
            dialog.setNameFilter(QString::fromStdString(filters));
        }
        // Selected before filterSelected is connected, so setting the starting filter does not
        // reach the handler.
        if (!current_.empty()) dialog.selectNameFilter(QString::fromStdString(current_));
        QWidget* area = WidgetOf(window_);
        if (area != nullptr && !extras_.empty()) {
            // Only our own dialog takes extra widgets.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
                // rowCount() is the first row past the existing ones, which puts the area below
                // them across the full width.
                grid->addWidget(area, grid->rowCount(), 0, 1, grid->columnCount());
                area->show();
            }
        }
        QObject::connect(&dialog, &QFileDialog::filterSelected,
                         [this](const QString& name) { ChooseFilter(name.toStdString()); });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().front();
        }
        // Read after a cancel too; the handler is not called for it.
        if (!filterNames_.empty()) current_ = dialog.selectedNameFilter().toStdString();
        if (area != nullptr) {
            area->hide();
            // A Qt parent deletes its children, so the area must leave before dialog goes out of
            // scope; it can then serve another Execute.
            area->setParent(nullptr);  // ours, not the dialog's
        }
    }
    path_ = chosen.toStdString();
    return !path_.empty();
}

}  // namespace gui
