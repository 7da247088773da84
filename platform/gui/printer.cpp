/*
 * Keeps a printer's settings as plain values and carries them over to a QPrinter when a job starts
 * or a paint device is asked for. The presence of the QPainter is the job state: StartJob creates
 * it, EndJob and AbortJob remove it, and the setters do nothing while it exists. An empty printer
 * name means PDF output, and a file name turns a system printer's job into PDF as well. A job runs
 * from StartJob through NewPage between pages to EndJob; the destructor aborts one that is still
 * open.
 */
#include "platform/gui/printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/gui/application.h"
#include "platform/tools/diagnostics.h"

namespace gui {

namespace {

// Indexed by the kPaper codes, so the order must match them: kPaperA4 is 1 and finds A4. The table
// has eight entries, which makes kPaperUser (8) the first code outside it; SetPaperFormat ignores
// that code and GetPaperFormat returns it when no entry matches.
constexpr QPageSize::PageSizeId kFormats[] = {
    QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B4, QPageSize::B5, QPageSize::Letter, QPageSize::Legal,
    QPageSize::Tabloid,
};
constexpr uint16_t kMaxCopies = 999;

QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The settings are plain data, so a printer can be made, set and read on any
// thread and without the application (a print context on a server, options
// read for layout). The QPrinter is made only where Qt may be used: on the
// GUI thread, when a job starts or a device is asked for.
struct Printer::Impl {
    std::string name;      // "" prints to PDF
    std::string fileName;  // ours: Qt's follows it only while printing
    QPageLayout layout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()};
    int copies = 1;
    bool collate = true;
    std::unique_ptr<QPrinter> printer;  // GUI thread only
    // Declared after the printer so that it is destroyed first; a QPainter must not outlive the
    // device it paints on.
    std::optional<QPainter> painter;    // while a job runs

    bool Idle() const { return !painter.has_value(); }
    // The QPrinter with the settings applied; null off the GUI thread.
    QPrinter* Device(std::string_view what);
};

// Makes the QPrinter on first use and keeps it for later calls. While idle, each call applies the
// settings again, so changes made since the last call reach both jobs and font measuring.
QPrinter* Printer::Impl::Device(std::string_view what) {
    if (!Application::CheckGuiThread(what)) return nullptr;
    if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!Idle()) return printer.get();  // a running job keeps its settings
    // Puts the origin at the paper's corner instead of the corner of the printable area.
    printer->setFullPage(true);
    if (name.empty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setPrinterName(ToQ(name));
    }
    printer->setPageSize(layout.pageSize());
    printer->setPageOrientation(layout.orientation());
    printer->setCopyCount(copies);
    printer->setCollateCopies(collate);
    return printer.get();
}

Printer::Printer(std::string_view name) : impl_(std::make_unique<Impl>()) {
    // When SetName refuses the name, the stored one stays empty, which is what selects PDF.
    if (!name.empty() && !SetName(name)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "gui", "no printer named '" + std::string(name) + "'; printing to PDF");
    }
}

Printer::~Printer() {
    AbortJob();
}

Printer& Printer::GetShared() {
    // Its settings need no application, but they belong to one thread.
    (void)Application::CheckThread("the shared printer");
    // Never deleted, so no QPrinter it holds is destroyed during static destruction, after the
    // application may be gone.
    static Printer* shared = new Printer();  // kept to the end, like the application it may print with
    return *shared;
}

std::vector<std::string> Printer::GetSystemPrinters() {
    std::vector<std::string> names;
    if (!Application::CheckGuiThread("the list of printers")) return names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
}

bool Printer::SetName(std::string_view name) {
    if (!impl_->Idle()) return false;
    if (name.empty()) {
        impl_->name.clear();
        return true;
    }
    if (!Application::CheckGuiThread("a system printer")) return false;
    // The lookup comes before the assignment, so a refused name leaves the previous one in place.
    const QPrinterInfo info = QPrinterInfo::printerInfo(ToQ(name));
    if (info.isNull()) return false;
    impl_->name = std::string(name);
    return true;
}

std::string Printer::GetName() const {
    return impl_->name;
}

void Printer::SetOrientation(uint16_t orientation) {
    if (!impl_->Idle() || orientation > kOrientationLandscape) return;
    impl_->layout.setOrientation(orientation == kOrientationLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

uint16_t Printer::GetOrientation() const {
    return impl_->layout.orientation() == QPageLayout::Landscape ? kOrientationLandscape
                                                                                : kOrientationPortrait;
}

void Printer::SetPaperFormat(uint16_t format) {
    if (!impl_->Idle() || format >= std::size(kFormats)) return;
    impl_->layout.setPageSize(QPageSize(kFormats[format]));
}

uint16_t Printer::GetPaperFormat() const {
    const QPageSize::PageSizeId id = impl_->layout.pageSize().id();
    for (uint16_t i = 0; i < std::size(kFormats); ++i) {
        if (kFormats[i] == id) return i;
    }
    return kPaperUser;
}

void Printer::SetPaperSize(Size points) {
    if (!impl_->Idle() || points.width < 1 || points.height < 1) return;
    // Qt's page sizes stand upright; the orientation lays them down.
    QSizeF upright(points.width, points.height);
    // In landscape, 842 x 595 is turned to 595 x 842, which matches A4 exactly and is then
    // reported as kPaperA4. GetPaperSize gives 842 x 595 again, because the layout's full
    // rectangle follows the orientation.
    if (GetOrientation() == kOrientationLandscape) upright.transpose();
    impl_->layout.setPageSize(QPageSize(upright, QPageSize::Point, QString(), QPageSize::ExactMatch));
}

Size Printer::GetPaperSize() const {
    const QRectF paper = impl_->layout.fullRect(QPageLayout::Point);
    return Size{static_cast<int32_t>(std::lround(paper.width())), static_cast<int32_t>(std::lround(paper.height()))};
}

void Printer::SetCopyCount(uint16_t copies) {
    // 0 becomes 1 and 5000 becomes 999.
    if (impl_->Idle()) impl_->copies = std::clamp<int>(copies, 1, kMaxCopies);
}

uint16_t Printer::GetCopyCount() const {
    return static_cast<uint16_t>(impl_->copies);
}

void Printer::SetCollate(bool collate) {
    if (impl_->Idle()) impl_->collate = collate;
}

bool Printer::IsCollate() const {
    return impl_->collate;
}

void Printer::SetFileName(std::string_view path) {
    if (impl_->Idle()) impl_->fileName = std::string(path);
}

std::string Printer::GetFileName() const {
    return impl_->fileName;
}

bool Printer::IsPrintToFile() const {
    return impl_->name.empty() || !impl_->fileName.empty();
}

bool Printer::StartJob(std::string_view jobName) {
    if (!impl_->Idle()) return false;
    QPrinter* device = impl_->Device("printing");
    if (device == nullptr) return false;
    QPrinter& printer = *device;
    if (IsPrintToFile()) {
        // IsPrintToFile is also true for a printer with neither name nor file, so the path itself
        // has to be tested here.
        if (impl_->fileName.empty()) {
            tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "printing to PDF needs a file name");
            return false;
        }
        // Needed even after Device: with both a system printer and a file name set, Device has
        // chosen the native format.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ToQ(impl_->fileName));
    } else {
        // The QPrinter is reused between jobs, so the file name of an earlier job has to be
        // cleared or the output would go to that file again.
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
    }
    printer.setDocName(ToQ(jobName));
    impl_->painter.emplace();
    if (!impl_->painter->begin(&printer)) {
        // Removing the painter makes the printer idle again, so settings can change and another
        // start can be tried.
        impl_->painter.reset();
        tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "cannot start printing to '" +
                                                                   (IsPrintToFile() ? impl_->fileName : impl_->name) + "'");
        return false;
    }
    return true;
}

// The job begins on its first page, so three pages take two calls. The QPrinter exists whenever a
// painter does, since StartJob makes it first.
bool Printer::NewPage() {
    return !impl_->Idle() && impl_->printer->newPage();
}

bool Printer::EndJob() {
    if (impl_->Idle()) return false;
    // Ending the painter completes the output, so its result is kept before the painter goes. The
    // job is over even when this fails.
    const bool done = impl_->painter->end();
    impl_->painter.reset();
    if (!done) tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "printing did not finish");
    return done;
}

void Printer::AbortJob() {
    if (impl_->Idle()) return;
    // Aborting comes before ending the painter, since ending it first would complete the output.
    impl_->printer->abort();
    impl_->painter->end();
    impl_->painter.reset();
}

bool Printer::IsPrinting() const {
    return !impl_->Idle();
}

void* Printer::GetPainter() const {
    return impl_->painter ? &*impl_->painter : nullptr;
}

// During a job this is the QPrinter being printed on, with its settings untouched.
void* Printer::GetPaintDevice() const {
    return impl_->Device("a printer's fonts");
}

}  // namespace gui
