/*
 * Turns a query's prefix into the layer that answers it. A table row gives the container level to
 * read and the function that builds the layer; before building, the handles of the query's terms,
 * and for some rows those of the requested names, are resolved against that level. The caller's
 * query and names stay untouched, because the work is done on copies.
 */
#include "core/dataview/CreateQueryLayer.h"

#include <string_view>

#include "core/dataview/TwBusyDaysLayer.h"
#include "core/dataview/TwBusyRangesLayer.h"
#include "core/dataview/TwClientRightsLayer.h"
#include "core/dataview/TwContainer.h"
#include "core/dataview/TwRecurrenceLayer.h"
#include "core/dataview/TwRemindersLayer.h"
#include "core/dataview/TwRightsLayer.h"

namespace {

using Level = TwContainerLevels::Level;
using Builder = std::unique_ptr<TwContainerLayer> (*)(const TwContainerLevels& levels, TwContainer& level,
                                                      const TwPropertyNameList& names,
                                                      const TwPropertySetQuery& query);

std::unique_ptr<TwContainerLayer> BuildRights(const TwContainerLevels&, TwContainer& level,
                                              const TwPropertyNameList& names, const TwPropertySetQuery& query) {
    return std::make_unique<TwRightsLayer>(&level, names, query);
}

std::unique_ptr<TwContainerLayer> BuildClientRights(const TwContainerLevels&, TwContainer& level,
                                                    const TwPropertyNameList& names,
                                                    const TwPropertySetQuery& query) {
    return std::make_unique<TwClientRightsLayer>(&level, names, query);
}

// Unlike the two rights layers, this one and those below also get the view's time zone and the
// time zone container from levels, which is why every builder takes levels, used or not.
std::unique_ptr<TwContainerLayer> BuildRecurring(const TwContainerLevels& levels, TwContainer& level,
                                                 const TwPropertyNameList& names, const TwPropertySetQuery& query) {
    return std::make_unique<TwRecurrenceLayer>(levels.viewTimeZone, levels.timeZoneContainer, &level, names, query);
}

std::unique_ptr<TwContainerLayer> BuildBusyDays(const TwContainerLevels& levels, TwContainer& level,
                                                const TwPropertyNameList& names, const TwPropertySetQuery& query) {
    return std::make_unique<TwBusyDaysLayer>(levels.viewTimeZone, levels.timeZoneContainer, &level, names, query);
}

std::unique_ptr<TwContainerLayer> BuildBusyRanges(const TwContainerLevels& levels, TwContainer& level,
                                                  const TwPropertyNameList& names, const TwPropertySetQuery& query) {
    return std::make_unique<TwBusyRangesLayer>(levels.viewTimeZone, levels.timeZoneContainer, &level, names, query);
}

std::unique_ptr<TwContainerLayer> BuildReminders(const TwContainerLevels& levels, TwContainer& level,
                                                 const TwPropertyNameList& names, const TwPropertySetQuery& query) {
    return std::make_unique<TwRemindersLayer>(levels.viewTimeZone, levels.timeZoneContainer, &level, names, query);
}

// One row of the prefix table. A row with resolveNames false hands the requested names to its
// layer with the handles they came with.
struct PrefixRow {
    std::u16string_view prefix;
    Level level;
    bool resolveNames;  // the requested names too, after the terms
    Builder build;
};

// Compared in this order; the first equal prefix decides. The computing
// layers (busy days, reminders, busy ranges) resolve the requested names
// against their own record classes.
constexpr PrefixRow kPrefixes[] = {
    {u"BusyDays.Client.Rights", Level::kClientFilter, false, &BuildBusyDays},
    {u"Reminders.Client.Rights", Level::kClientFilter, false, &BuildReminders},
    {u"Recurring.Client.Rights", Level::kClientFilter, true, &BuildRecurring},
    {u"Client.Rights", Level::kClientFilter, true, &BuildClientRights},
    {u"Rights", Level::kRightsFilter, true, &BuildRights},
    {u"BusyRanges.Client.Rights", Level::kClientFilter, false, &BuildBusyRanges},
};

// The terms' handles through the level's own name resolution.
void ResolveTermHandles(TwContainer& level, TwPropertyQueryList& terms) {
    TwPropertyNameList names;
    for (uint16_t i = 0; i < terms.Count(); ++i) {
        TwPropertyName* name = names.Append();
        // Leaving here keeps every term's old handle, as none is written back before the whole
        // list has been resolved.
        if (name == nullptr) return;
        name->handle = terms.At(i)->handle;
        name->PropertyName = terms.At(i)->PropertyName;
    }
    // The terms are not a name list, so they go through a temporary one. Entry i stands for term
    // i, and the loop below relies on that order to write the handles back.
    level.ResolveNameHandles(names);
    for (uint16_t i = 0; i < terms.Count(); ++i) terms.At(i)->handle = names.At(i)->handle;
}

}  // namespace

// Returns null both for an unknown prefix and when the level of the row is not there; the caller
// cannot tell the two apart.
std::unique_ptr<TwContainerLayer> CreateQueryLayer(const TwContainerLevels& levels, const binding::UString& prefix,
                                                   const TwPropertyNameList& requestedNames,
                                                   const TwPropertySetQuery& query) {
    for (const PrefixRow& row : kPrefixes) {
        // The whole prefix must be equal, case included: "Recurring.Client.Rights" passes over the
        // first two rows and matches the third, and never ends at "Client.Rights" although it ends
        // in that text.
        if (prefix.View() != row.prefix) continue;
        TwContainer* level = levels.LevelToRead(row.level);
        if (row.build == nullptr || level == nullptr) return nullptr;
        // Handles are written into the terms, and query is const, hence the copy.
        TwPropertySetQuery resolved(query);
        ResolveTermHandles(*level, resolved.Query);
        TwPropertyNameList names(requestedNames);
        if (row.resolveNames) level->ResolveNameHandles(names);
        // names and resolved end with this call, so a layer has to copy what it keeps of them.
        return row.build(levels, *level, names, resolved);
    }
    return nullptr;
}
