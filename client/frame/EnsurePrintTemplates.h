// Makes sure the seven standard print templates exist: when one is missing
// from every template folder, the creation macro runs for the template
// folder of the last folder of the template path, while a box (text 739)
// says so. True when the macro was started; the caller then scans again.
#pragma once

#include <array>
#include <string_view>

// The standard templates' file names, in the order they are checked.
constexpr std::array<std::string_view, 7> kStandardPrintTemplates{"tw01.vor", "tw02.vor", "tw03.vor", "tw04.vor",
                                                                  "tw05.vor", "tw09.vor", "tw10.vor"};

bool EnsurePrintTemplates();
