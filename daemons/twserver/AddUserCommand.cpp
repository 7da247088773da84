/*
 * Adds a user by running the schedule server inside this process and sending it an insertion
 * through a data view. Run checks the names, opens the storage, reads the password, starts the
 * server, looks for the login, inserts, and looks again to learn whether the insertion took. Only
 * then is the server flushed, its write failures checked and success printed. Each failure goes
 * through Fail, which says one line and gives exit code 1.
 */
#include "daemons/twserver/AddUserCommand.h"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <string_view>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"
#include "daemons/twserver/ServerStorage.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/ustring.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/password_line.h"
#include "platform/tools/ref.h"

namespace {

using binding::UString;
using binding::Wide;

constexpr std::string_view kProgram = "twserver";
constexpr const char16_t* kResourcesPath = u"Rights.Resources";

// Returns the exit code, so that a caller can report and leave in one statement.
int Fail(const std::string& text) {
    tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, text);
    return 1;
}

// Wiped when it goes, so the password does not linger in freed memory.
struct Secret {
    std::string text;
    ~Secret() { std::memset(text.data(), 0, text.size()); }
};

// The uids of the records whose Login is login, as the view may see them.
std::vector<UString> FindLogin(TwDataView& view, const UString& login) {
    TwPropertySetQuery byLogin;
    byLogin.Type = 2;
    if (TwPropertyQuery* term = byLogin.Query.Append()) {
        term->PropertyName = UString(u"Login");
        term->Operator = TwMatchOp::kEqual;
        InsertUString(term->Value, login);
    }
    TwPropertyNameList names;
    // Only the uid is asked for: the callers need to know how many records match, not what is in
    // them.
    names.Append()->PropertyName = UString(u"Uid");
    TwPropertySetUpdateList found;
    view.query(found, UString(kResourcesPath), UString(), byLogin, names);
    std::vector<UString> uids;
    for (uint16_t i = 0; i < found.Count(); ++i) uids.push_back(found.At(i)->Uid);
    return uids;
}

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // The cast matters for UTF-8: the first byte of an accented letter, such as 0xC3, is 195
        // unsigned and passes, but as a signed char it would be -61 and be taken for a control
        // character. 0x7f is the one control code above the range tested first.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

int AddUserCommand::Run(const std::string& configDir, const std::string& dataDir, const Request& request,
                        std::FILE* input) {
    if (HasControlCharacter(request.login) || HasControlCharacter(request.name)) {
        return Fail("a login or name may not hold control characters");
    }
    ServerStorage storage(configDir, dataDir);
    std::string why;
    // Opened before the password is read, so a wrong folder fails before anyone has to type. Both
    // steps leave their reason in why.
    if (!storage.LoadSettings(why) || !storage.Open(why)) return Fail(why);

    Secret password;
    bool tooLong = false;
    if (!tools::ReadPasswordLine(input, password.text, tooLong, kLongestPassword)) {
        return Fail(tooLong ? "the password is longer than " + std::to_string(kLongestPassword) + " bytes"
                            : "no password: -adduser reads it as one line from standard input");
    }
    // Reading can succeed with nothing in the line, for example when just Enter is pressed, so
    // this case needs its own message.
    if (password.text.empty()) return Fail("the password is empty; a user needs one");

    // No port: the server is reached by nobody outside this process.
    TwScheduleServer* server = storage.StartServer(std::string(), why);
    if (server == nullptr) return Fail(why);

    const UString login = Wide(request.login);
    // The view lives inside this block, so it is released before the server is flushed and closed
    // below.
    try {
        const tools::Ref<TwDataView> view = tools::Make<TwDataView>();
        view->Attach(server);
        // Looked up beforehand to give a clear message, and because the check after the insertion
        // expects exactly one match; an older record with this login would blur it.
        if (!FindLogin(*view, login).empty()) {
            return Fail("the login \"" + request.login + "\" is in use in " + storage.GetStorageFile());
        }
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* insert = changes.Append();
        insert->Type = TwContainerLayer::UpdateAdded;
        AppendUStringValue(insert->Values, u"Login", login);
        AppendUStringValue(insert->Values, u"Name", Wide(request.name.empty() ? request.login : request.name));
        // In clear to the view: the server's class rules store its hash only.
        AppendUStringValue(insert->Values, u"Password", Wide(password.text));
        // Both flags are written with the same value, also when it is false, so an ordinary user
        // gets an explicit false for each.
        for (const char16_t* flag : {u"IsAdministrator", u"IsSuperAdministrator"}) {
            AppendBoolValue(insert->Values, flag, request.administrator);
        }
        // Every user may take other organisers' invitations out of his own
        // calendar; the rights layer grants it only with full access.
        AppendBoolValue(insert->Values, u"MayRemoveForeignItems", true);
        AppendBoolValue(insert->Values, u"IsScheduleableResource", true);
        view->updateContainer(UString(kResourcesPath), UString(), changes);
        // The scheduler must be idle before the second lookup, or the lookup could run ahead of
        // the insertion's work and miss the new user.
        server->GetScheduler()->WaitUntilIdle();
        // The insertion is judged by its effect: no match means that it was not taken, and more
        // than one that the login is no longer unique.
        if (FindLogin(*view, login).size() != 1) {
            return Fail("the user \"" + request.login + "\" could not be added to " + storage.GetStorageFile());
        }
    } catch (const binding::Exception& e) {
        const std::string detail = e.what();
        // An exception without a text is reported by its type name, so the line never ends in an
        // empty reason.
        return Fail("the user \"" + request.login + "\" could not be added: " +
                    (detail.empty() ? binding::Narrow(UString(e.TypeName())) : detail));
    }
    // Finding the user in the view shows only what the server holds; the flush and the failure
    // count tell whether it was written. The count is read after the flush, so failures during the
    // flush are included.
    if (!storage.FlushServer() || server->GetWriteFailureCount() != 0) {
        return Fail("the user \"" + request.login + "\" could not be stored in " + storage.GetStorageFile());
    }
    storage.CloseServer();
    std::fprintf(stdout, "twserver: user %s added%s\n", request.login.c_str(),
                 request.administrator ? " as an administrator" : "");
    // The exit code also covers the message: if standard output cannot take it, the result is 1
    // although the user has been stored.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
