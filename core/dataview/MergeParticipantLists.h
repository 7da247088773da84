// How a participant list written over an older one meets the list stored
// meanwhile, entry by entry, so that no writer's older copy takes back what
// another stored: the server merges an organiser's list with the answers it
// holds, and the item form merges a version that arrives while the user
// edits the list.
//
// An entry is matched by its calendar URL (IsSameScheduleUrl), else by its
// mail address (ASCII case ignored), else by its name. Without the list the
// writer read (base) the written list decides who is on it; with it, an
// entry is removed or added only where the writer removed or added it.
#pragma once

#include <functional>

#include "core/items/TwParticipant.h"
#include "core/values/TwValueList.h"

// Whether a and b are entries of the same participant.
bool IsSameEntry(const TwParticipant& a, const TwParticipant& b);

// The list mine written over base (null: not known) where theirs is stored.
// An entry in mine and theirs takes, field by field, mine's value where
// mine changed it from base (every field where base is not known), else
// theirs'; its answer (State and Notes) is theirs wherever answerIsTheirs
// says the answer belongs to someone other than the writer. Entries come in
// mine's order, those only theirs keeps after them. Lists that hold no
// participants count as empty.
TwParticipantList MergeParticipantLists(const TwValueList* base, const TwValueList& mine, const TwValueList& theirs,
                                        const std::function<bool(const TwParticipant&)>& answerIsTheirs);
