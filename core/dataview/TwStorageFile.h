// Opening a schedule or configuration storage file by its path, with one
// rebuild of a file that the storage layer refuses as not a usable storage.
// The original is replaced only by a rebuilt copy that opened as a usable
// storage; otherwise its inode, bytes and attributes stay as they were.
#pragma once

#include "core/dataview/TwStorageRebuild.h"
#include "platform/binding/ustring.h"
#include "platform/tools/ref.h"
#include "platform/tools/storage.h"

// Opens the storage file at path for reading and writing; a missing file is
// created. out always receives a storage object, opened or not: the caller
// checks its GetError before it opens anything in it.
//
// When the open reports tools::kErrorNotStorage the file (the one a link
// points at) is rebuilt once: its bytes are copied to a fresh file beside it
// and the copy is opened as a storage. Only when that works does the copy
// take the file's place, and out is the file opened again; otherwise the copy
// is removed, the file is left untouched and out carries kErrorNotStorage.
// rebuild, when given, receives what was done.
void OpenStorageFile(tools::Ref<tools::Storage>& out, const binding::UString& path,
                     TwStorageRebuild* rebuild = nullptr);
