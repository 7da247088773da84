// One named option set in a dialog's working list: a private copy of its
// template (or a new set) with where it is to be stored and how it was
// edited. The list writes it back on Store; until then no template changes.
#pragma once

#include <cstdint>
#include <utility>

#include "core/values/TwObject.h"

struct TwNamedOptions;

class TwOptionSetEntry {
public:
    // Editing states.
    static constexpr uint8_t kChanged = 0;
    static constexpr uint8_t kUnchanged = 1;
    static constexpr uint8_t kNew = 2;
    static constexpr uint8_t kRemoved = 3;

    TwOptionSetEntry() = default;
    virtual ~TwOptionSetEntry() = default;
    TwOptionSetEntry(const TwOptionSetEntry&) = delete;
    TwOptionSetEntry& operator=(const TwOptionSetEntry&) = delete;

    // A clone of other's set and its four flags.
    void Assign(const TwOptionSetEntry& other);

    // The set, an object of the kind's option class; null for none.
    TwNamedOptions* GetSet() const;
    void SetSet(TwObject::Ptr set) { set_ = std::move(set); }

    bool localAtLoad = false;  // the template was in the folder's list at load
    bool local = false;        // to be stored in the folder's list, else the configuration's
    uint8_t state = kNew;
    bool readOnly = false;  // may not be renamed, removed or moved

private:
    TwObject::Ptr set_;
};
