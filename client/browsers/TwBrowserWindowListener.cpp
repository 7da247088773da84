/*
 * Passes resize notices on until Detach clears the pointer.
 */
#include "client/browsers/TwBrowserWindowListener.h"

#include "client/browsers/TwListBrowser.h"

void TwBrowserWindowListener::WindowResized() {
    if (browser_ != nullptr) browser_->WindowResized();
}
