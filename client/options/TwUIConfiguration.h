// A whole view configuration as the scripting interface describes it: the
// task and event queries, the task and event columns, and the name, Uid,
// server path and kind of the configuration.
#pragma once

#include <cstdint>

#include "client/options/TwStyleDescriptor.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwResourcePairTable;
struct TwBrowserConfig;
struct TwEnvironmentOptions;
struct TwFilterOptions;

struct TwUIConfiguration : TwStruct<TwUIConfiguration> {
    static constexpr const char16_t* kClassName = u"TwUIConfiguration";
    static constexpr uint32_t kClassVersion = 199902122;
    static TwStructTable<TwUIConfiguration> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the UI descriptor registry

    // Makes configuration what a macro sees of environment: name, Uid, type
    // and server path always; the cursors and columns only when the
    // environment's calendar server is configured. Reads the session's
    // configuration; the caller holds the GUI library's global lock.
    static void InitFromView(const TwEnvironmentOptions& environment, TwUIConfiguration& configuration);
    // A new configuration of environment as a property set that owns it,
    // locked by the GUI library's global lock (taken here while it is
    // filled). Changing it changes nothing in the configuration record.
    static binding::Reference<binding::XPropertyAccessor> CreateForView(const TwEnvironmentOptions& environment);
    // The ".schedule://" URL of the calendar of the environment whose Uid
    // this configuration has; empty when no configured environment has it.
    void GetCalendarURL(binding::UString& url) const;

    TwCursorDescriptor TaskCursorDescriptor;
    TwCursorDescriptor EventCursorDescriptor;
    TwStyleDescriptor TaskStyleDescriptor;
    TwStyleDescriptor EventStyleDescriptor;
    binding::UString Type;
    binding::UString Name;
    binding::UString Uid;
    binding::UString ServerPathUid;
};

// Fills a cursor descriptor and a style descriptor from one side (task or
// event) of an environment: sorting, grouping and filter terms, the visible
// columns by position (within one position the later column first), and the
// property names those need, "Uid" last. names titles the columns without a
// header resource; weekStart is 0 for Monday.
void FillCursorAndStyleDescriptors(TwCursorDescriptor& descriptor, TwStyleDescriptor& style,
                                   const TwBrowserConfig& browserConfig, const TwFilterOptions& filterOptions,
                                   const TwResourcePairTable* names, uint8_t weekStart);

// A column width as the descriptors keep it: truncated toward zero, a width
// below 0 or not a number as 0 and one past the 32-bit range as its largest
// value.
uint32_t ColumnWidthOf(double width);

// The initialised class descriptor.
inline TwObjectClass* GetTwUIConfigurationClass() { return TwUIConfiguration::Class(); }
