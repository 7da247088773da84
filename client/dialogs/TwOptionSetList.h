// The working list of the named option sets of one kind ("TaskFilter",
// "EventFilter", "TaskStyle", "EventStyle") that a dialog edits: the
// templates of the folder's list and of the configuration's, in walking
// order, with the set chosen in the dialog. Nothing a dialog does reaches a
// template before Store; a list destroyed without Store changes none.
//
// New sets start from the prototype, a default object of the kind's option
// class that the list keeps (shared with its copies). It is never put among
// the templates, so a save of the configuration while a dialog is open
// writes no placeholder. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/dialogs/TwOptionSetEntry.h"
#include "core/values/TwObject.h"
#include "platform/binding/ustring.h"

namespace gui {
class ListBox;
}
class TwOptionTemplateIterator;
class TwRunningOptionsState;
struct TwEnvironmentOptions;
struct TwNamedOptions;
struct TwOptions;
struct TwRunningOptions;

class TwOptionSetList {
public:
    // The name of the entry that stands for the folder's current settings.
    static constexpr uint16_t kDefaultEntryName = 377;

    TwOptionSetList() = default;
    // The state's folder and the session's configuration (both taken again
    // by Load).
    TwOptionSetList(TwRunningOptionsState* state, const binding::UString& kind);
    TwOptionSetList(TwEnvironmentOptions* folder, TwOptions* configuration, const binding::UString& kind);
    // Removes the template the default entry was stored as, if any.
    virtual ~TwOptionSetList();
    TwOptionSetList(const TwOptionSetList&) = delete;
    TwOptionSetList& operator=(const TwOptionSetList&) = delete;

    // Commits the state, then makes one unchanged entry per template; with
    // a list box, one line per template (its Name, its Uid as entry data).
    void Load(gui::ListBox* list);
    // One line per entry not marked removed; selects the current entry's.
    void FillListBox(gui::ListBox& list) const;
    // Writes the entries back into the templates, the current set into the
    // running options, and empties the list. False when a template list was
    // full, so a set could not be written.
    bool Store();

    // The last entry holding a set of that Uid, not marked removed.
    TwOptionSetEntry* FindEntry(const binding::UString& uid) const;
    // Selects the last line whose entry data is uid.
    static void SelectInListBox(const binding::UString& uid, gui::ListBox& list);
    // False for "" and for a name another set has (removed ones too).
    bool IsNameFree(const binding::UString& name, const binding::UString& ownUid) const;
    // A new set: a modifiable copy of the set of baseUid, or of the prototype.
    TwOptionSetEntry* AddNew(const binding::UString& name, const binding::UString& baseUid);
    // A set added in this run goes at once; any other is marked removed.
    void MarkRemoved(const binding::UString& uid);
    // A read-only local entry, first in the list, holding the folder's
    // running settings of the kind.
    TwOptionSetEntry* CreateDefaultEntry();
    bool RunningOptionsAreCustom();
    // Whether set holds the kind's defaults (its Uid, and the default
    // entry's name, aside).
    bool IsAtDefaults(const TwNamedOptions& set) const;
    // Drops the default entry unless it is current and was changed.
    void DropDefaultEntry();
    // The template the state's running option names; null without a state.
    TwNamedOptions* FindRunningChoice();
    // Makes the template of uid (none: empty) the state's choice.
    void ApplyChoice(const binding::UString& uid);
    // Copies of other's entries, in reverse order, over its folder and
    // prototype.
    void Assign(const TwOptionSetList& other);

    TwOptionSetEntry* GetCurrent() const { return current_; }
    void SetCurrent(TwOptionSetEntry* entry) { current_ = entry; }
    TwOptionSetEntry* GetDefault() const { return default_; }
    uint16_t GetEntryCount() const { return static_cast<uint16_t>(entries_.size()); }
    TwOptionSetEntry* GetEntry(uint16_t pos) const { return pos < entries_.size() ? entries_[pos].get() : nullptr; }
    const binding::UString& GetKind() const { return kind_; }
    TwRunningOptionsState* GetState() const { return state_; }

private:
    TwOptionTemplateIterator MakeIterator() const;
    // The running options Store writes: the state's, else the folder's own.
    TwRunningOptions* TargetOptions() const;
    // The target's settings of the kind (K + "Options").
    TwObject* TargetSet() const;
    // Made on first need from the kind's option class.
    const TwObject* Prototype();
    void DeleteEntry(TwOptionSetEntry* entry);
    void RemoveDefaultTemplate();

    TwRunningOptionsState* state_ = nullptr;  // not owned
    TwEnvironmentOptions* folder_ = nullptr;  // not owned
    TwOptions* configuration_ = nullptr;      // not owned
    binding::UString kind_;
    std::vector<std::unique_ptr<TwOptionSetEntry>> entries_;
    TwOptionSetEntry* current_ = nullptr;  // one of entries_, or null
    std::shared_ptr<const TwObject> prototype_;
    TwOptionSetEntry* default_ = nullptr;  // one of entries_, or null
    binding::UString defaultUid_;
};
