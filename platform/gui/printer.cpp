#include "platform/gui/printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/gui/application.h"
#include "platform/tools/diagnostics.h"

namespace gui {

namespace {

constexpr QPageSize::PageSizeId kFormats[] = {
    QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B4, QPageSize::B5, QPageSize::Letter, QPageSize::Legal,
    QPageSize::Tabloid,
};
constexpr uint16_t kMaxCopies = 999;

QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

struct Printer::Impl {
    QPrinter printer{QPrinter::HighResolution};
    std::string name;      // "" prints to PDF
    std::string fileName;  // ours: Qt's follows it only while printing
    std::optional<QPainter> painter;  // while a job runs

    bool Idle() const { return !painter.has_value(); }
};

Printer::Printer(std::string_view name) {
    Application::Start();
    impl_ = std::make_unique<Impl>();
    impl_->printer.setOutputFormat(QPrinter::PdfFormat);
    impl_->printer.setPageSize(QPageSize(QPageSize::A4));
    impl_->printer.setPageOrientation(QPageLayout::Portrait);
    impl_->printer.setCopyCount(1);
    impl_->printer.setFullPage(true);
    if (!name.empty() && !SetName(name)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "gui", "no printer named '" + std::string(name) + "'; printing to PDF");
    }
}

Printer::~Printer() {
    AbortJob();
}

Printer& Printer::GetShared() {
    static Printer* shared = new Printer();  // kept to the end, like the application it needs
    return *shared;
}

std::vector<std::string> Printer::GetSystemPrinters() {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
}

bool Printer::SetName(std::string_view name) {
    if (!impl_->Idle()) return false;
    if (name.empty()) {
        impl_->printer.setOutputFormat(QPrinter::PdfFormat);
        impl_->name.clear();
        return true;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(ToQ(name));
    if (info.isNull()) return false;
    // Keeps the page settings across the change of printer.
    const QPageLayout layout = impl_->printer.pageLayout();
    impl_->printer.setOutputFormat(QPrinter::NativeFormat);
    impl_->printer.setPrinterName(info.printerName());
    impl_->printer.setPageLayout(layout);
    impl_->name = std::string(name);
    return true;
}

std::string Printer::GetName() const {
    return impl_->name;
}

void Printer::SetOrientation(uint16_t orientation) {
    if (!impl_->Idle() || orientation > kOrientationLandscape) return;
    impl_->printer.setPageOrientation(orientation == kOrientationLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

uint16_t Printer::GetOrientation() const {
    return impl_->printer.pageLayout().orientation() == QPageLayout::Landscape ? kOrientationLandscape
                                                                                : kOrientationPortrait;
}

void Printer::SetPaperFormat(uint16_t format) {
    if (!impl_->Idle() || format >= std::size(kFormats)) return;
    impl_->printer.setPageSize(QPageSize(kFormats[format]));
}

uint16_t Printer::GetPaperFormat() const {
    const QPageSize::PageSizeId id = impl_->printer.pageLayout().pageSize().id();
    for (uint16_t i = 0; i < std::size(kFormats); ++i) {
        if (kFormats[i] == id) return i;
    }
    return kPaperUser;
}

void Printer::SetPaperSize(Size points) {
    if (!impl_->Idle() || points.width < 1 || points.height < 1) return;
    // Qt's page sizes stand upright; the orientation lays them down.
    QSizeF upright(points.width, points.height);
    if (GetOrientation() == kOrientationLandscape) upright.transpose();
    impl_->printer.setPageSize(QPageSize(upright, QPageSize::Point, QString(), QPageSize::ExactMatch));
}

Size Printer::GetPaperSize() const {
    const QRectF paper = impl_->printer.pageLayout().fullRect(QPageLayout::Point);
    return Size{static_cast<int32_t>(std::lround(paper.width())), static_cast<int32_t>(std::lround(paper.height()))};
}

void Printer::SetCopyCount(uint16_t copies) {
    if (impl_->Idle()) impl_->printer.setCopyCount(std::clamp<int>(copies, 1, kMaxCopies));
}

uint16_t Printer::GetCopyCount() const {
    return static_cast<uint16_t>(impl_->printer.copyCount());
}

void Printer::SetCollate(bool collate) {
    if (impl_->Idle()) impl_->printer.setCollateCopies(collate);
}

bool Printer::IsCollate() const {
    return impl_->printer.collateCopies();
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
    QPrinter& printer = impl_->printer;
    if (IsPrintToFile()) {
        if (impl_->fileName.empty()) {
            tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "printing to PDF needs a file name");
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ToQ(impl_->fileName));
    } else {
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
    }
    printer.setDocName(ToQ(jobName));
    impl_->painter.emplace();
    if (!impl_->painter->begin(&printer)) {
        impl_->painter.reset();
        tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "cannot start printing to '" +
                                                                   (IsPrintToFile() ? impl_->fileName : impl_->name) + "'");
        return false;
    }
    return true;
}

bool Printer::NewPage() {
    return !impl_->Idle() && impl_->printer.newPage();
}

bool Printer::EndJob() {
    if (impl_->Idle()) return false;
    const bool done = impl_->painter->end();
    impl_->painter.reset();
    if (!done) tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "printing did not finish");
    return done;
}

void Printer::AbortJob() {
    if (impl_->Idle()) return;
    impl_->printer.abort();
    impl_->painter->end();
    impl_->painter.reset();
}

bool Printer::IsPrinting() const {
    return !impl_->Idle();
}

void* Printer::GetPainter() const {
    return impl_->painter ? &*impl_->painter : nullptr;
}

void* Printer::GetPaintDevice() const {
    return &impl_->printer;
}

}  // namespace gui
