// Opening a schedule or configuration storage file by its path, with one
// rebuild of a file that the storage layer refuses as not a usable storage.
// The rebuild never lets go of the original before a complete copy stands in.
#pragma once

#include <system_error>

#include "platform/binding/ustring.h"
#include "platform/tools/ref.h"
#include "platform/tools/storage.h"

// Opens the storage file at path for reading and writing; a missing file is
// created. out always receives a storage object, opened or not: the caller
// checks its GetError before it opens anything in it.
//
// When the open reports tools::kErrorNotStorage the file is rebuilt once: its
// bytes are copied beside it, synced and renamed over it (the file a link
// points at, keeping its owner), and it is opened once more; out is that
// second storage. If the rebuild fails the file stays as it was and out is the
// first storage, still carrying kErrorNotStorage. rebuildError, when given,
// receives the first failure of the rebuild and is cleared otherwise.
void OpenStorageFile(tools::Ref<tools::Storage>& out, const binding::UString& path,
                     std::error_code* rebuildError = nullptr);
