/*
 * Carries the shared printer's settings into a print context and owns the one shared context.
 * GetSharedPrinterSettings takes a snapshot of the printer, and ApplyPrinterSettings writes such a
 * snapshot into the descriptor and the options; ReadPrinterSettings does both in turn. A separate
 * flag records that the shared context exists.
 */
#include "client/options/TwPrintContextDescriptor.h"

#include <array>
#include <atomic>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "platform/binding/ustring.h"
#include "platform/gui/printer.h"

namespace {

// Lets callers ask for the shared context's existence without making it, which a call to
// GetTwPrintContextDescriptor would do.
std::atomic<bool> g_sharedContextMade{false};

}  // namespace

TwStructTable<TwPrintContextDescriptor> TwPrintContextDescriptor::Properties() {
    using S = TwPrintContextDescriptor;
    static constexpr std::array kProperties{
        TwStructMember<&S::Configuration>(u"Configuration", &TwStructType<TwUIConfiguration>),
        TwStructMember<&S::PrinterDescriptor>(u"PrinterDescriptor", &TwStructType<TwPrinterDescriptor>),
        TwStructMember<&S::PrinterOptions>(u"PrinterOptions", &TwStructType<TwPrinterOptions>),
        TwStructMember<&S::EventViewState>(u"EventViewState", &TwStructType<TwEventViewStateDescriptor>),
        TwStructMember<&S::TaskViewState>(u"TaskViewState", &TwStructType<TwTaskViewStateDescriptor>),
        TwStructMember<&S::ShowInWriter>(u"ShowInWriter", &GetBoolType),
        TwStructMember<&S::PrintSelectedObjects>(u"PrintSelectedObjects", &GetBoolType),
    };
    return kProperties;
}

TwObjectClass* TwPrintContextDescriptor::StaticDescriptor() {
    return GetRegisteredUiDescriptorClass<TwPrintContextDescriptor>();
}

// Called only for its effect of making the printer; the returned reference is not kept.
TwPrintContextDescriptor::TwPrintContextDescriptor() { gui::Printer::GetShared(); }

void TwPrintContextDescriptor::ReadPrinterSettings() { ApplyPrinterSettings(GetSharedPrinterSettings()); }

void TwPrintContextDescriptor::ApplyPrinterSettings(const TwPrinterSettings& settings) {
    PrinterDescriptor.Name = binding::Wide(settings.name);
    PrinterDescriptor.PaperOrientation = settings.orientation;
    PrinterDescriptor.PaperFormat = settings.paperFormat;
    PrinterDescriptor.PaperSize = settings.paperSize;
    // The option is signed: counts up to 32767 keep their value.
    PrinterOptions.CopyCount = static_cast<int16_t>(settings.copyCount);
    // The reset matters when a context is filled again: without it the file name of an earlier
    // print to a file would remain present.
    if (settings.printToFile)
        PrinterOptions.FileName.Set(binding::Wide(settings.fileName));
    else
        PrinterOptions.FileName.Reset();
    // The printer has one collation setting; both options follow it.
    PrinterOptions.Collate = settings.collate ? 1 : 0;
    PrinterOptions.Sort = settings.collate ? 1 : 0;
}

TwPrinterSettings GetSharedPrinterSettings() {
    const gui::Printer& printer = gui::Printer::GetShared();
    TwPrinterSettings settings;
    settings.name = printer.GetName();
    settings.orientation = printer.GetOrientation();
    settings.paperFormat = printer.GetPaperFormat();
    // The printer reports its paper in points, the unit of map mode 0. It
    // prints the full page without margins, so its output size is the paper.
    const gui::Size points = printer.GetPaperSize();
    // No conversion is needed: a sheet of 595 by 842 points is stored as 595 and 842.
    settings.paperSize = objmodel::Size{points.width, points.height};
    settings.copyCount = printer.GetCopyCount();
    settings.collate = printer.IsCollate();
    settings.printToFile = printer.IsPrintToFile();
    settings.fileName = printer.GetFileName();
    return settings;
}

TwPrintContextDescriptor& GetTwPrintContextDescriptor() {
    // Made after the registry that holds its class, so it is destroyed first.
    static TwPrintContextDescriptor context;
    // Set only after the context is constructed. The release pairs with the acquire in
    // HasTwPrintContextDescriptor, so whoever reads true also sees the finished construction.
    // Later calls store the same value again, and nothing sets it back.
    g_sharedContextMade.store(true, std::memory_order_release);
    return context;
}

bool HasTwPrintContextDescriptor() { return g_sharedContextMade.load(std::memory_order_acquire); }
