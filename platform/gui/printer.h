// A printer: a system printer chosen by name or, without one, a PDF file.
// It holds the page settings (orientation, paper format, paper size in
// points, the printer unit), the copy count, collation and the file it
// prints to. An output device made on it draws the pages of a job: between
// StartJob and EndJob, NewPage ending one page and starting the next.
// The application keeps one shared printer (GetShared). Its page settings
// need no application, so layout code reads them without a display; system
// printers, jobs and font measures need the GUI thread of the started
// application (elsewhere they are refused and reported).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/geometry.h"

namespace gui {

constexpr uint16_t kOrientationPortrait = 0;
constexpr uint16_t kOrientationLandscape = 1;

// Paper formats.
constexpr uint16_t kPaperA3 = 0;
constexpr uint16_t kPaperA4 = 1;
constexpr uint16_t kPaperA5 = 2;
constexpr uint16_t kPaperB4 = 3;
constexpr uint16_t kPaperB5 = 4;
constexpr uint16_t kPaperLetter = 5;
constexpr uint16_t kPaperLegal = 6;
constexpr uint16_t kPaperTabloid = 7;
constexpr uint16_t kPaperUser = 8;  // a size of its own (SetPaperSize)

class Printer {
public:
    // Without a name (or with one no system printer has) it prints to PDF.
    explicit Printer(std::string_view name = {});
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // The application's printer, made without a name on first use; used on
    // a worker thread it is reported (it belongs to the GUI thread, or to the
    // main thread before the application starts).
    static Printer& GetShared();
    // The names of the system's printers.
    static std::vector<std::string> GetSystemPrinters();

    // "" chooses no system printer (PDF). False, and nothing changes, for a
    // name no system printer has or while a job runs.
    [[nodiscard]] bool SetName(std::string_view name);
    std::string GetName() const;

    // The setters change nothing while a job runs, nor for an unknown code.
    void SetOrientation(uint16_t orientation);
    uint16_t GetOrientation() const;
    void SetPaperFormat(uint16_t format);
    uint16_t GetPaperFormat() const;
    // Points, as the paper lies (landscape: the long side across). A size
    // of a known format takes that format; any other makes it kPaperUser.
    // Sizes below 1 point are not taken.
    void SetPaperSize(Size points);
    Size GetPaperSize() const;
    // 1 .. 999.
    void SetCopyCount(uint16_t copies);
    uint16_t GetCopyCount() const;
    void SetCollate(bool collate);
    bool IsCollate() const;
    // The file printed to: with a system printer, a non-empty name prints to
    // that file instead; without one the job needs it.
    void SetFileName(std::string_view path);
    std::string GetFileName() const;
    bool IsPrintToFile() const;

    // False when the job cannot start (no file to print to, a file that
    // cannot be written, a job already running).
    [[nodiscard]] bool StartJob(std::string_view jobName);
    // False when no job runs.
    [[nodiscard]] bool NewPage();
    // False when no job ran or its output could not be finished.
    [[nodiscard]] bool EndJob();
    // Ends the job without finishing its output.
    void AbortJob();
    bool IsPrinting() const;
    // True when a job could be started on it: printing to PDF always can, a
    // system printer while the system still has it.
    bool IsUsable() const;

    // Inside the layer: the QPainter of the running job, else null; the
    // QPrinter, which measures fonts at the printer's resolution (null off
    // the GUI thread).
    void* GetPainter() const;
    void* GetPaintDevice() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace test {
// With unusable true every printer answers IsUsable false, until called
// with false.
void SetPrintersUnusable(bool unusable);
}  // namespace test

}  // namespace gui
