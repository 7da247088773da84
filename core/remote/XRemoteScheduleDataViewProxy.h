// The client's side of another process's data view: every call goes through
// the connection's invoker as argument anys under the method's number, and
// the server's AccessDeniedException and ContainerNotExistsException arrive
// as themselves. A broken connection is RbSystemException.
#pragma once

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/invoker.h"
#include "platform/binding/remote_object.h"

// Stands in for a data view that lives behind an invoker, so code written against
// XRemoteScheduleDataView works with it unchanged. Methods pack their arguments and pass them to
// Call; those that expect a result check the type of the answer before handing it back. The object
// holds no copy of logins, locks, time zone or options, so each question goes to the peer again.
class XRemoteScheduleDataViewProxy final : public binding::RemoteObject, public XRemoteScheduleDataView {
public:
    // The invoker must not be null, because Call dereferences it without a test. The factory
    // filters out that case before it gets here.
    explicit XRemoteScheduleDataViewProxy(binding::Reference<binding::XInvoker> invoker);

    // Makes proxies for data views a peer hands over; registered under the
    // interface's key with its type.
    static const binding::ProxyFactory& GetFactory();

    // Answers the data view's key itself and leaves other keys to RemoteObject.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    void login(const UString& login, const UString& password) override;
    void loginByUid(const UString& uid, const UString& password) override;
    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override;
    void setTimeZone(const UString& timeZoneUid) override;
    tools::DateTime convertFromTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) override;
    tools::DateTime convertToTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) override;
    bool lockObject(const UString& path, const UString& uid, const UString& objectUid) override;
    void unlockObject(const UString& path, const UString& uid, const UString& objectUid) override;
    bool lockContainer(const UString& path, const UString& uid) override;
    void unlockContainer(const UString& path, const UString& uid) override;
    uint16_t getAccessMode(const UString& path, const UString& uid) override;
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override;
    void createFromTemplate(const UString& targetPath, const UString& targetUid, const UString& templatePath,
                            const UString& templateUid, const UString& templateObjectUid,
                            const TwPropertyValueList& values) override;
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const binding::Reference<XQueryListener>& listener) override;
    void coreReleaseQuery(int32_t handle) override;
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override;
    void removeRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                          const UString& newUid) override;
    binding::Reference<XRemoteScheduleDataView> clone() override;
    binding::Sequence getOptions() override;
    void setOptions(const binding::Sequence& options) override;

private:
    // The one place where a call leaves the proxy. The arguments must be a sequence of anys in the
    // order the method declares its parameters.
    binding::Any Call(uint32_t method, binding::Sequence& arguments);

    // Fixed at construction, so a proxy belongs to one invoker for life and a new connection needs
    // a new proxy.
    const binding::Reference<binding::XInvoker> invoker_;
};
