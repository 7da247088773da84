/*
 * Turns a rebuild's outcome and error code into a clause whose subject, "it", is the storage file.
 */
#include "core/dataview/TwStorageRebuild.h"

std::string TwStorageRebuild::Describe() const {
    switch (outcome) {
        case Outcome::kNotTried:
            return {};
        case Outcome::kFailed:
            return "it was left untouched: its rebuild stopped before replacing it (" + error.message() + ")";
        case Outcome::kNotUsable:
            return "it was left untouched: a copy of its bytes was not a usable storage either and was removed";
        case Outcome::kReplaced: {
            std::string text =
                "it was replaced by a copy of its bytes that opened as a storage, with its owner, group, mode "
                "and access list";
            // An error here leaves the replacement standing, so it only adds a note.
            if (error) text += " (its folder could not be synced: " + error.message() + ")";
            return text;
        }
    }
    // Each case returns, so only a value outside the enumerators gets here.
    return {};
}
