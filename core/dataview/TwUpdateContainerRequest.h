// "UpdateContainer": queued changes of one container. Events and tasks (so
// also busy ranges) are updated one calendar at a time and one request of
// the view at a time; the shared containers (users, time zones, groups)
// exclusively, so nothing posted later starts before them. An awaited
// request raises AccessDeniedException once its list is applied when the
// viewer was refused any of its changes, with the reason a level gave.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/ustring.h"

class TwUpdateContainerRequest final : public TwServerRequest {
public:
    // The flags follow from the path's base container name.
    TwUpdateContainerRequest(TwDataView& view, binding::UString path, binding::UString uid,
                             const TwPropertySetUpdateList& changes);
    ~TwUpdateContainerRequest() override;

protected:
    void Work() override;

private:
    binding::UString path_;
    binding::UString uid_;
    TwPropertySetUpdateList changes_;
};
