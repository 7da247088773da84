// A readable dump of exchange trees for diagnosis: one line per node,
// indented four spaces per level, with its value after "=".
#pragma once

#include <cstdio>
#include <string>

#include "core/vcal/TwVNode.h"

class TwVPrinter {
public:
    // A null node prints "[NULL]".
    static void Print(std::FILE* file, const TwVNode* node);
    // The dump as text.
    static std::string ToText(const TwVNode* node);
    // Both do nothing when the path cannot be opened for writing.
    static void PrintToFile(const char* path, const TwVNode* node);
    static void PrintListToFile(const char* path, const TwVObjectList& objects);
};
