// The remote interface of a schedule data view: what the data view of this
// process offers to clients and other servers, and what the core calls on the
// data view of another server. Operations in slot order; results and
// exceptions (AccessDeniedException, ContainerNotExistsException) are those
// of the data view.
#pragma once

#include <cstdint>

#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class XRemoteScheduleDataView : public virtual binding::XInterface {
public:
    using UString = binding::UString;
    // Methods are numbered from 0 in the order below.
    static constexpr uint32_t kMethodCount = 20;

    virtual void login(const UString& login, const UString& password) = 0;
    virtual void loginByUid(const UString& uid, const UString& password) = 0;
    // Appends the descriptions of the container's properties to out.
    virtual void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) = 0;
    virtual void setTimeZone(const UString& timeZoneUid) = 0;
    virtual tools::DateTime convertFromTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) = 0;
    virtual tools::DateTime convertToTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) = 0;
    virtual bool lockObject(const UString& path, const UString& uid, const UString& objectUid) = 0;
    virtual void unlockObject(const UString& path, const UString& uid, const UString& objectUid) = 0;
    virtual bool lockContainer(const UString& path, const UString& uid) = 0;
    virtual void unlockContainer(const UString& path, const UString& uid) = 0;
    virtual uint16_t getAccessMode(const UString& path, const UString& uid) = 0;
    virtual void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) = 0;
    virtual void createFromTemplate(const UString& targetPath, const UString& targetUid, const UString& templatePath,
                                    const UString& templateUid, const UString& templateObjectUid,
                                    const TwPropertyValueList& values) = 0;
    // The query's handle, or -1 when another server refused it.
    virtual int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                                const TwPropertyNameList& names,
                                const binding::Reference<XQueryListener>& listener) = 0;
    virtual void coreReleaseQuery(int32_t handle) = 0;
    // Appends the matching objects to out.
    virtual void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                       const TwPropertySetQuery& query, const TwPropertyNameList& names) = 0;
    virtual void removeRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                                  const UString& newUid) = 0;
    // A new view of the same user, or empty.
    virtual binding::Reference<XRemoteScheduleDataView> clone() = 0;
    // A sequence of binding::PropertyValue records: the server options.
    virtual binding::Sequence getOptions() = 0;
    virtual void setOptions(const binding::Sequence& options) = 0;
};

// The key of the interface's id, built once; the same on every call.
binding::InterfaceKey GetRikXRemoteScheduleDataView();
// "kelvarn.schedule.XRemoteScheduleDataView", registered by name at load
// (RegisterScheduleRoxTypes).
const binding::TypeDescription* GetXRemoteScheduleDataViewRoxType();

// The stub's work on one method number: an unknown number calls nothing and
// leaves result void. Arguments are checked (IllegalArgumentException).
void InvokeXRemoteScheduleDataView(XRemoteScheduleDataView& view, binding::Any& result, uint32_t method,
                                   const binding::Sequence& arguments);

// out is cleared, then becomes the object's data-view interface when the
// object is not null and offers it.
void QueryXRemoteScheduleDataView(binding::Reference<XRemoteScheduleDataView>& out, binding::XInterface* object);
