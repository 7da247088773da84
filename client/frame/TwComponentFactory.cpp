#include "client/frame/TwComponentFactory.h"

#include <string>
#include <vector>

#include "platform/tools/wildcard.h"

using binding::UString;

namespace {

// GUI thread only, as every caller runs there.
std::vector<std::unique_ptr<TwComponentFactory>>& Registry() {
    static std::vector<std::unique_ptr<TwComponentFactory>> registry;
    return registry;
}

}  // namespace

void RegisterComponentFactory(const UString& pattern, TwComponentFactory::Creator creator) {
    Registry().push_back(std::make_unique<TwComponentFactory>(pattern, creator));
}

const TwComponentFactory* FindComponentFactory(const UString& url) {
    const std::string text = binding::Narrow(url);
    const auto& registry = Registry();
    for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
        if (tools::WildcardMatch(binding::Narrow((*it)->GetPattern()), text)) return it->get();
    }
    return nullptr;
}
