// The peer of the calendar sharing tests, in a process of its own: it
// connects to the URL it is given as another client would, asks for the
// shared data view, tries the anonymous login and then alice's, and prints
// one line: "view <0|1> anonymous-refused <0|1> user <0|1>".
#include "core/remote/RegisterScheduleRoxTypes.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "rox/binding/remote_connection.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using binding::Reference;
    using binding::UString;
    RegisterScheduleRoxTypes();
    (void)binding::RemoteConnection::RegisterService();
    bool view = false;
    bool anonymousRefused = false;
    bool userLoggedIn = false;
    {
        Reference<binding::XConnection> connection = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
        if (connection && connection->connect(UString::FromBytes(argv[1], UString::kCharsetUtf8), UString(), UString())) {
            Reference<XRemoteScheduleDataView> remote;
            if (Reference<binding::XInstanceProvider> provider = connection->getInstanceProvider()) {
                QueryXRemoteScheduleDataView(remote, provider->getInstance(u"kelvarn.schedule.DataView").get());
            }
            if (remote) {
                view = true;
                try {
                    remote->login(UString(), UString());
                } catch (const binding::AccessDeniedException&) {
                    anonymousRefused = true;
                }
                try {
                    remote->login(u"alice", u"secret");
                    userLoggedIn = true;
                } catch (const binding::Exception&) {
                }
            }
        }
    }
    std::printf("view %d anonymous-refused %d user %d\n", view, anonymousRefused, userLoggedIn);
    return 0;
}
