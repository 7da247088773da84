/*
 * Chooses by the URL's text alone whether the desktop gets a new loader or an empty reference.
 */
#include "client/library/CreateLoader.h"

#include "client/frame/TwComponentLoader.h"
#include "client/library/InitClientLibrary.h"

namespace {

constexpr std::string_view kPrefix = ".component:tw/";
constexpr std::string_view kCombinedView = ".component:tw/cmbview";

}  // namespace

binding::Reference<desktop::XFrameLoader> CreateLoader(std::string_view url) {
    InitClientLibrary();
    // ".component:tw/x?cfg=a" passes, while ".component:tw/x" is refused; the comparison is
    // case-sensitive.
    const bool named = url.size() > kPrefix.size() && url.substr(0, kPrefix.size()) == kPrefix &&
                       (url.find("cfg=") != std::string_view::npos || url.find("calendaruid=") != std::string_view::npos);
    if (!named && url != kCombinedView) return {};
    return binding::Reference<desktop::XFrameLoader>(new TwComponentLoader());
}
