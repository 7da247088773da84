// The users and schedulable resources of a schedule server, as the logged-in
// user may see them: a data browser over the server's own "Rights.Resources"
// container that is also the component a frame shows for
// ".component:tw/users" (arguments after the name are not read). No item
// kind, no new-entry row, no filter or style commands; cells are edited in
// place where a row's access mode allows, and the server decides again, under
// its rights, when the change arrives. The view never loads "Password".
//
// The frame owns the browser through its component part; destroying the
// part destroys the browser, the part's base before the browser's. GUI
// thread only.
#pragma once

#include <memory>

#include "client/browsers/TwDataBrowser.h"
#include "client/frame/TwFrameComponent.h"
#include "core/values/ItemPropertyNames.h"

class TwUsersBrowser : public TwDataBrowser, public TwFrameComponent {
public:
    static constexpr const char16_t* kPattern = u".component:tw/users*";
    static constexpr const char16_t* kURL = u".component:tw/users";
    static constexpr const char16_t* kContainer = item_names::kResourcesContainer;

    // In frame's window, over the configuration's "UsersBrowserConfig";
    // the rows load and the window shows.
    TwUsersBrowser(TwFrame& frame, const UString& url);
    ~TwUsersBrowser() override;

    // The creator registered for kPattern.
    static std::unique_ptr<TwFrameComponent> Create(TwFrame& frame, const UString& url);

    // ---- the component part ----
    UString GetClassName() const override { return UString(u"UsersBrowser"); }
    gui::Window GetWindow() const override;
    UString GetURL() const override { return UString(kURL); }

    using TwDataBrowser::GetFrame;
};
