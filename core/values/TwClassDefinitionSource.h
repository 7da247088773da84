// Where the object stream finds the stored definitions of class versions: the
// schema that wrote objects of an older version of their class, and the
// record of each class version before its first object is written. The
// process's format manager implements it and installs itself; without a
// source, objects of another class version cannot be read and nothing is
// recorded.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"

class TwGenericObjectClass;
class TwObjectClass;

class TwClassDefinitionSource {
public:
    // The class built from the stored definition of that class version; null
    // when there is none or it cannot be read with. The class belongs to the
    // source.
    virtual TwGenericObjectClass* FindBuiltClass(const binding::UString& name, uint32_t version) = 0;
    // Records the class's definition unless it is recorded already; false
    // when it could not be recorded.
    virtual bool RegisterClass(TwObjectClass* cls) = 0;

protected:
    ~TwClassDefinitionSource() = default;
};

// Null uninstalls. The source must outlive its use: whoever installs it
// uninstalls it before it goes.
void SetTwClassDefinitionSource(TwClassDefinitionSource* source);
// Uninstalls source only when it is the one installed.
void ReleaseTwClassDefinitionSource(TwClassDefinitionSource* source);
TwClassDefinitionSource* GetTwClassDefinitionSource();
// Changes whenever a source is installed or uninstalled, so that what a
// caller learnt from one source is never taken for another one that comes
// to live at the same address. Read it before GetTwClassDefinitionSource.
uint64_t GetTwClassDefinitionSourceGeneration();
