/*
 * Holds the installed settings as one process-wide atomic pointer, so installing and reading them
 * takes no lock.
 */
#include "platform/tools/path_settings.h"

#include <atomic>

namespace tools {

namespace {
std::atomic<const PathSettings*> gSettings{nullptr};
}  // namespace

void SetPathSettings(const PathSettings* settings) noexcept { gSettings.store(settings); }

const PathSettings* GetPathSettings() noexcept { return gSettings.load(); }

}  // namespace tools
