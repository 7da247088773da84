// Everything a print needs: the configuration whose items are printed, the
// printer and the print options, the states of the event and task views,
// and two switches. The client keeps one shared print context, which the
// printing commands fill before they print, and one shared printer of the
// GUI layer, made by the first print context constructed. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/options/TwEventViewStateDescriptor.h"
#include "client/options/TwPrinterDescriptor.h"
#include "client/options/TwPrinterOptions.h"
#include "client/options/TwTaskViewStateDescriptor.h"
#include "client/options/TwUIConfiguration.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/objmodel/paper_types.h"

// What a print context takes from a printer (texts in UTF-8).
struct TwPrinterSettings {
    std::string name;
    uint16_t orientation = 0;
    uint16_t paperFormat = 0;
    objmodel::Size paperSize;  // points
    uint16_t copyCount = 0;
    bool collate = false;
    bool printToFile = false;
    std::string fileName;
};

struct TwPrintContextDescriptor : TwStruct<TwPrintContextDescriptor> {
    static constexpr const char16_t* kClassName = u"TwPrintContextDescriptor";
    static constexpr uint32_t kClassVersion = 199902123;
    static TwStructTable<TwPrintContextDescriptor> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    // Makes the shared printer when there is none yet.
    TwPrintContextDescriptor();
    TwPrintContextDescriptor(const TwPrintContextDescriptor&) = default;
    TwPrintContextDescriptor& operator=(const TwPrintContextDescriptor&) = default;

    // Copies the shared printer's settings into PrinterDescriptor and
    // PrinterOptions.
    void ReadPrinterSettings();
    // The same from settings already read: FileName is present exactly when
    // the printer prints to a file; Collate and Sort both follow collation.
    void ApplyPrinterSettings(const TwPrinterSettings& settings);

    TwUIConfiguration Configuration;
    TwPrinterDescriptor PrinterDescriptor;
    TwPrinterOptions PrinterOptions;
    TwEventViewStateDescriptor EventViewState;
    TwTaskViewStateDescriptor TaskViewState;
    uint8_t ShowInWriter = 0;          // "BOOL"
    uint8_t PrintSelectedObjects = 0;  // "BOOL"
};

// The initialised class descriptor.
inline TwObjectClass* GetTwPrintContextDescriptorClass() { return TwPrintContextDescriptor::Class(); }

// The shared print context, made on first use; it lives to the end of the
// process. Callers that hand it out give copies.
TwPrintContextDescriptor& GetTwPrintContextDescriptor();
// Whether the shared print context has been made.
bool HasTwPrintContextDescriptor();
// The shared printer's settings as a print context takes them.
TwPrinterSettings GetSharedPrinterSettings();
