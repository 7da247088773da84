// What the rebuild of a storage file that the storage layer refused as not a
// usable storage did (see OpenStorageFile in TwStorageFile.h), and how that
// reads for the operator.
#pragma once

#include <string>
#include <system_error>

struct TwStorageRebuild {
    enum class Outcome {
        kNotTried,   // the file was not refused as not a storage
        kFailed,     // the rebuild stopped before the original was touched (error says why)
        kNotUsable,  // the copy was not a usable storage either; it was removed
        kReplaced,   // a usable copy took the original's place with its owner, group, mode and ACL
    };
    Outcome outcome = Outcome::kNotTried;
    // Why the rebuild failed; after kReplaced, a failed sync of the folder.
    std::error_code error;
    // What happened to the file, as a clause for the operator ("" for kNotTried).
    std::string Describe() const;
};
