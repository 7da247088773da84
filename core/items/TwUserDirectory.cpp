/*
 * Keeps one current directory pointer per thread, which a scope replaces and its destructor sets
 * back to the previous one.
 */
#include "core/items/TwUserDirectory.h"

namespace {

thread_local TwUserDirectory* t_directory = nullptr;

}  // namespace

TwUserDirectory* TwUserDirectory::GetCurrent() { return t_directory; }

TwUserDirectoryScope::TwUserDirectoryScope(TwUserDirectory* directory) : previous_(t_directory) {
    t_directory = directory;
}

TwUserDirectoryScope::~TwUserDirectoryScope() { t_directory = previous_; }
