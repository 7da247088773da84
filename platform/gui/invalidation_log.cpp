/*
 * Keeps the marked areas of all windows in one optional list; while it holds no value, logging is
 * off and LogInvalidation does nothing.
 */
#include "platform/gui/invalidation_log.h"

#include <optional>
#include <utility>

namespace gui::test {

namespace {

struct Record {
    Window window;
    Rect area;
};

std::optional<std::vector<Record>>& Log() {
    static std::optional<std::vector<Record>> log;
    return log;
}

}  // namespace

// Starting again while a log is running replaces it, dropping the records not yet taken.
void StartInvalidationLog() { Log().emplace(); }

void StopInvalidationLog() { Log().reset(); }

std::vector<Rect> TakeInvalidations(const Window& window) {
    std::vector<Rect> areas;
    if (!Log()) return areas;
    for (const Record& record : *Log())
        if (record.window == window) areas.push_back(record.area);
    Log()->clear();
    return areas;
}

namespace detail {

void LogInvalidation(const Window& window, const Rect& area) {
    if (Log()) Log()->push_back({window, area});
}

}  // namespace detail

}  // namespace gui::test
