/*
 * Translates between stored property values and the texts shown for them. Classify picks a Kind
 * from the property's name, and the three GetPropertyValue functions branch on that Kind: time
 * zones and resources go through Lookup, servers through the session's options, categories through
 * ReadUserCategories or unchanged, and coded properties through the static code tables.
 * SyncCategoryColorList builds on ReadUserCategories as well. The one piece of changeable state
 * kept here is gDefaultSource, which has to be installed before time zone texts can be found;
 * until then those lookups come back empty.
 */
#include "client/session/TwPropertyValueTexts.h"

#include <iterator>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwResourceRecords.h"
#include "core/items/TwEvent.h"
#include "core/remote/TwResourceCodeTableSet.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/sequence.h"

using binding::UString;

namespace {

constexpr uint16_t kEqual = 2;
// Resource ids of the three pair tables that GetItemKindNameTable loads.
constexpr uint16_t kTaskNames = 318;
constexpr uint16_t kEventNames = 319;
constexpr uint16_t kParticipantNames = 731;
constexpr const char16_t* kTimeZonesPath = u"Rights.TimeZones";
constexpr const char16_t* kResourcesPath = item_names::kResourcesContainer;

// Not owned and read again at each time zone lookup, so whoever installed a source must replace or
// remove it before destroying it.
TwDefaultDataViewSource* gDefaultSource = nullptr;

// Where the texts of a property come from; Coded is also the fallback for names no other kind
// claims.
enum class Kind { TimeZone, Categories, Resource, Server, Coded };

// Drops one mark at most: "!Categories" becomes "Categories", while "!!Categories" keeps its
// second mark and then matches no kind by name.
UString StripMark(const UString& property) {
    const std::u16string_view text = property.View();
    if (!text.empty() && text.front() == u'!') return UString(text.substr(1));
    return property;
}

// Time zones and resources match by prefix, so "UserResource2" is a Resource, but Categories and
// ServerPathUid must match exactly. Without a view the first three kinds are not considered, since
// their texts need a query, and such a property ends up as Coded. ServerPathUid is recognised
// either way because its texts come from the session's options.
Kind Classify(const TwPropertyValueTexts::DataView& view, const UString& property) {
    const UString stripped = StripMark(property);
    const std::u16string_view name = stripped.View();
    if (view) {
        if (name.starts_with(u"TimeZoneUid")) return Kind::TimeZone;
        if (name == u"Categories") return Kind::Categories;
        if (name.starts_with(u"UserResource")) return Kind::Resource;
    }
    if (name == u"ServerPathUid") return Kind::Server;
    return Kind::Coded;
}

// Built at the first call and kept until the program ends, so table pointers handed out by
// FindPropertyCodeTable stay usable.
const TwResourceCodeTableSet& CodeTables() {
    static const TwResourceCodeTableSet tables{TwResId(TwResourceCodeTableSet::kCoreCodeTables)};
    return tables;
}

// Time zones are read from the default source's view, not from the view the caller passes. The
// caller's view still matters, because Classify reports TimeZone only when it is set.
TwPropertyValueTexts::DataView TimeZoneView() {
    return gDefaultSource != nullptr ? gDefaultSource->GetDefaultDataView() : TwPropertyValueTexts::DataView();
}

// One query with at most one equal term, reading one property of each
// result in the view's order.
std::vector<UString> Lookup(const TwPropertyValueTexts::DataView& view, const char16_t* path, const char16_t* termName,
                            const TwValueHolder* termValue, const char16_t* read) {
    std::vector<UString> texts;
    if (!view) return texts;
    TwPropertySetQuery filter;
    // A null termName means no condition, so each record of the container is returned; termValue
    // is dereferenced only when a name is given.
    if (termName != nullptr) {
        TwPropertyQuery* term = filter.Query.Append();
        term->PropertyName = UString(termName);
        term->Operator = kEqual;
        term->Value = *termValue;
    }
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(read);
    TwPropertySetUpdateList found;
    view->query(found, UString(path), UString(), filter, names);
    for (uint16_t i = 0; i < found.Count(); ++i) {
        const TwPropertySetUpdate* record = found.At(i);
        UString text;
        // The Uid may arrive as the record's own field instead of among its values, hence the
        // second branch. A property found in neither place leaves the text empty.
        if (const TwValueHolder* held = FindPropertyValueByName(record->Values, UString(read))) {
            ExtractUString(*held, text);
        } else if (UString(read) == UString(item_names::kUid)) {
            text = record->Uid;
        }
        // Pushed even when empty, so the result has one text per record and positions still match
        // the view's order.
        texts.push_back(text);
    }
    return texts;
}

TwValueHolder TextValue(const UString& text) {
    TwValueHolder value;
    InsertUString(value, text);
    return value;
}

// When several records share a description or name, the first in the view's order decides the
// translation.
UString FirstOf(const std::vector<UString>& texts) { return texts.empty() ? UString() : texts.front(); }

// Points into the session's own options, so use it at once and do not keep it; null when there is
// no session.
const TwCalendarServerPathList* ServerPaths() {
    TwClientSession* session = TwClientSession::GetIfExists();
    return session != nullptr ? &session->GetOptions().CalendarServers : nullptr;
}

// Of the last server path whose Uid (byUid) or else Name is key: its Name,
// respectively Uid; empty when none.
UString FindServer(const UString& key, bool byUid) {
    const TwCalendarServerPathList* paths = ServerPaths();
    if (paths == nullptr) return {};
    // Counting down makes the later of two equal keys win. The test runs before the decrement
    // takes effect in the body, so an empty list ends at once and the unsigned index never goes
    // below 0 inside the loop: with Count() 2 the body sees 1, then 0.
    for (uint16_t i = paths->Count(); i-- > 0;) {
        const TwCalendarServerPath* path = paths->At(i);
        if ((byUid ? path->Uid : path->Name) == key) return byUid ? path->Name : path->Uid;
    }
    return {};
}

}  // namespace

void TwPropertyValueTexts::SetDefaultDataViewSource(TwDefaultDataViewSource* source) { gDefaultSource = source; }

TwDefaultDataViewSource* TwPropertyValueTexts::GetDefaultDataViewSource() { return gDefaultSource; }

const TwResourceCodeTable* TwPropertyValueTexts::FindPropertyCodeTable(const UString& className,
                                                                       const UString& property) {
    return CodeTables().FindByPattern(className, StripMark(property));
}

const TwResourcePairTable* TwPropertyValueTexts::GetItemKindNameTable(const UString& kind) {
    // All three tables are constructed at the first call, whichever kind is asked for, and their
    // addresses stay valid for callers to hold.
    static const TwResourcePairTable task(TwResId(kTaskNames), UString(u"Task"));
    static const TwResourcePairTable event(TwResId(kEventNames), UString(u"Event"));
    static const TwResourcePairTable participant(TwResId(kParticipantNames), UString(u"Participant"));
    if (kind == UString(u"Task")) return &task;
    if (kind == UString(u"Event")) return &event;
    if (kind == UString(u"Participant")) return &participant;
    return nullptr;
}

void TwPropertyValueTexts::FindItemKindPairFirst(UString& out, const UString& key, const UString& kind) {
    const TwResourcePairTable* table = GetItemKindNameTable(kind);
    // An unknown kind gives a fixed text instead of an error, so the caller must compare with
    // kNotFound to notice it.
    if (table == nullptr) {
        out = UString(TwResourcePairTable::kNotFound);
        return;
    }
    table->FindFirst(out, key);
}

void TwPropertyValueTexts::FindItemKindPairSecond(UString& out, const UString& key, const UString& kind) {
    const TwResourcePairTable* table = GetItemKindNameTable(kind);
    if (table == nullptr) {
        out = UString(TwResourcePairTable::kNotFound);
        return;
    }
    table->FindSecond(out, key);
}

void TwPropertyValueTexts::GetPropertyCodeText(UString& out, const UString& className, const UString& property,
                                               uint16_t code) {
    const TwResourceCodeTable* table = FindPropertyCodeTable(className, property);
    if (table == nullptr) {
        out = UString(TwResourceCodeTable::kNotFound);
        return;
    }
    table->GetName(out, code);
}

uint16_t TwPropertyValueTexts::GetPropertyCodeFromText(const UString& className, const UString& property,
                                                       const UString& text) {
    const TwResourceCodeTable* table = FindPropertyCodeTable(className, property);
    // Callers have two failures to tell apart: kNoCode says the property has no table, while 0
    // comes from the table itself.
    return table != nullptr ? table->GetCode(text) : kNoCode;
}

// Each kind uses only some of the arguments: userUid matters for Categories alone and className
// for Coded alone.
void TwPropertyValueTexts::GetPropertyValueTexts(std::vector<UString>& out, const DataView& view,
                                                 const UString& className, const UString& property,
                                                 const UString& userUid) {
    out.clear();
    switch (Classify(view, property)) {
        case Kind::TimeZone:
            // No term is passed, so the descriptions of all time zones are listed.
            out = Lookup(TimeZoneView(), kTimeZonesPath, nullptr, nullptr, u"Description");
            break;
        case Kind::Resource: {
            TwValueHolder yes;
            // Only resources whose IsScheduleableResource is true are offered as choices.
            InsertBool(yes, true);
            out = Lookup(view, kResourcesPath, u"IsScheduleableResource", &yes, u"Name");
            break;
        }
        case Kind::Categories:
            out = ReadUserCategories(view, userUid);
            break;
        case Kind::Server:
            if (const TwCalendarServerPathList* paths = ServerPaths()) {
                for (uint16_t i = 0; i < paths->Count(); ++i) out.push_back(paths->At(i)->Name);
            }
            break;
        case Kind::Coded:
            if (const TwResourceCodeTable* table = FindPropertyCodeTable(className, property)) {
                // A gap in the table becomes an empty text rather than being skipped, so an index
                // into out is also the index into Names.
                for (const auto& name : table->Names) out.push_back(name ? *name : UString());
            }
            break;
    }
}

// className is accepted but not used. out is cleared before value is read, so the two must not be
// the same object.
void TwPropertyValueTexts::GetPropertyValueText(UString& out, const DataView& view, const UString&,
                                                const UString& property, const UString& value) {
    out = UString();
    const TwValueHolder term = TextValue(value);
    switch (Classify(view, property)) {
        case Kind::TimeZone:
            out = FirstOf(Lookup(TimeZoneView(), kTimeZonesPath, item_names::kUid, &term, u"Description"));
            break;
        case Kind::Resource:
            out = FirstOf(Lookup(view, kResourcesPath, item_names::kUid, &term, u"Name"));
            break;
        case Kind::Categories:
            // A category is stored as the very text that is shown, so no lookup is needed in
            // either direction.
            out = value;
            break;
        case Kind::Server:
            out = FindServer(value, true);
            break;
        case Kind::Coded:
            // out stays empty here; numeric codes are turned into names by GetPropertyCodeText.
            break;
    }
}

// Mirrors GetPropertyValueText with the search and result properties exchanged: a time zone is
// found by Description and answered by Uid. Here too out is cleared first and must not be the same
// object as text.
void TwPropertyValueTexts::GetPropertyValueFromText(UString& out, const DataView& view, const UString&,
                                                    const UString& property, const UString& text) {
    out = UString();
    const TwValueHolder term = TextValue(text);
    switch (Classify(view, property)) {
        case Kind::TimeZone:
            out = FirstOf(Lookup(TimeZoneView(), kTimeZonesPath, u"Description", &term, item_names::kUid));
            break;
        case Kind::Resource:
            out = FirstOf(Lookup(view, kResourcesPath, u"Name", &term, item_names::kUid));
            break;
        case Kind::Categories:
            out = text;
            break;
        case Kind::Server:
            out = FindServer(text, false);
            break;
        case Kind::Coded:
            break;
    }
}

std::vector<UString> TwPropertyValueTexts::ReadUserCategories(const DataView& view, const UString& userUid) {
    std::vector<UString> texts;
    if (!view || userUid.IsEmpty()) return texts;
    TwValueList categories(GetUStringType());
    // On a local view GetUserCategories can answer for the logged-in user from the record already
    // held, without a query. Other views get the equivalent query below.
    if (auto* local = dynamic_cast<LocalDataView*>(view.get())) {
        GetUserCategories(*local, categories, userUid);
    } else {
        const TwValueHolder term = TextValue(userUid);
        TwPropertySetQuery filter;
        TwPropertyQuery* q = filter.Query.Append();
        q->PropertyName = UString(item_names::kUid);
        q->Operator = kEqual;
        q->Value = term;
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Categories");
        TwPropertySetUpdateList found;
        view->query(found, UString(kResourcesPath), UString(), filter, names);
        if (found.Count() > 0) {
            const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Categories"));
            // The type check is what makes the cast valid: a value of another type is ignored and
            // the user then counts as having no categories.
            if (held != nullptr && held->GetType() == GetSequenceType(GetUStringType())) {
                categories.Assign(*static_cast<const TwValueList*>(held->GetValue()));
            }
        }
    }
    // The list hands out untyped pointers; the cast relies on its element type being UString, as
    // set at construction and checked before Assign.
    for (uint16_t i = 0; i < categories.Count(); ++i) texts.push_back(*static_cast<const UString*>(categories[i]));
    return texts;
}

// Entries that stay keep their colour and place. With categories A, B, C and a list of X, B, the
// entry X is removed, then C is appended at position 1 with 0xFF00FF and A at position 2 with
// 0xFFFF00, giving B, C, A. A missing view or empty userUid reads as no categories and therefore
// empties the list.
void TwPropertyValueTexts::SyncCategoryColorList(const UString& userUid, TwViewCategoryColorList& list,
                                                 const DataView& view) {
    const std::vector<UString> categories = ReadUserCategories(view, userUid);
    auto hasCategory = [&](const UString& name) {
        for (const UString& c : categories) {
            if (c == name) return true;
        }
        return false;
    };
    TwViewCategoryColorObjectList& entries = list.CategoriesAndColors;
    // Runs backwards because Remove shifts the later entries down; going forwards would skip the
    // one after each removal.
    for (uint16_t i = entries.Count(); i-- > 0;) {
        if (!hasCategory(entries.At(i)->Category)) entries.Remove(i);
    }
    for (size_t c = categories.size(); c-- > 0;) {
        bool named = false;
        // Searches the list as it grows, so a category the user has twice still gets a single
        // entry.
        for (uint16_t i = 0; i < entries.Count() && !named; ++i) named = entries.At(i)->Category == categories[c];
        if (named) continue;
        // Taken before Append, so it is the index of the new entry: the first gets kPalette[0],
        // the sixteenth kPalette[15], and later ones kBlack.
        const uint16_t position = entries.Count();
        TwViewCategoryColorObject* entry = entries.Append();
        if (entry == nullptr) break;
        entry->Category = categories[c];
        entry->Color = position < std::size(kPalette) ? kPalette[position] : kBlack;
    }
}

void TwPropertyValueTexts::GetItemTitleAndDescription(binding::Any& out, const TwObject& item) {
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(item_names::kTitle);
    names.Append()->PropertyName = UString(u"Description");
    // The names are resolved against the TwEvent class, whatever class item has, before the values
    // are requested through them.
    ResolvePropertyNameHandles(GetTwEventClass(), names);
    TwPropertyValueList values;
    item.GetPropertyValues(values, &names);
    binding::Sequence sequence;
    PropertyValuesToRox(values, sequence);
    out.SetSequence(sequence);
}
