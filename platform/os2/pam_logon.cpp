/*
 * Checks a user name and password by running one PAM transaction per call. CheckLogon puts both
 * into an Answers on its stack and passes its address to PAM, which calls Converse back for each
 * round of prompts. The final PAM status is then folded into three results. Calls share only the
 * service name, which is guarded by a mutex.
 */
#include "platform/os2/pam_logon.h"

#include "platform/tools/diagnostics.h"

#include <security/pam_appl.h>
#include <string.h>

#include <cstring>

#include <cstdlib>
#include <mutex>
#include <new>

namespace os2 {

namespace {

constexpr std::string_view kComponent = "pam";

std::mutex g_serviceLock;
std::string g_service{kDefaultPamService};  // guarded by g_serviceLock

// What the conversation answers with; lives on the caller's stack.
struct Answers {
    std::string user;
    std::string password;
    // A plain memset on an object about to die could be optimised away.
    ~Answers() { ::explicit_bzero(password.data(), password.size()); }
};

char* CopyForPam(const std::string& text) {
    // PAM takes each reply and frees it with free().
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

void FreeReplies(pam_response* replies, int count) {
    for (int i = 0; i < count; ++i) {
        // Slots are null for messages that needed no reply and for those not reached before a
        // failure.
        if (replies[i].resp != nullptr) {
            ::explicit_bzero(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

int Converse(int count, const pam_message** messages, pam_response** out, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG || out == nullptr) return PAM_CONV_ERR;
    const Answers& answers = *static_cast<const Answers*>(data);
    // Zeroed memory matters: skipped messages keep a null resp, and FreeReplies can run on a
    // half-filled array.
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const std::string* answer = nullptr;
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: answer = &answers.password; break;
        case PAM_PROMPT_ECHO_ON: answer = &answers.user; break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO: continue;
        default: FreeReplies(replies, count); return PAM_CONV_ERR;
        }
        replies[i].resp = CopyForPam(*answer);
        if (replies[i].resp == nullptr) {
            FreeReplies(replies, count);
            return PAM_BUF_ERR;
        }
    }
    *out = replies;
    return PAM_SUCCESS;
}

bool IsValidUser(std::string_view user) {
    if (user.empty()) return false;
    for (char c : user) {
        // Without the cast, a signed char would make UTF-8 bytes such as 0xC3 negative, and the
        // name would be refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

void SetPamServiceName(std::string name) {
    std::lock_guard<std::mutex> hold(g_serviceLock);
    g_service = name.empty() ? std::string(kDefaultPamService) : std::move(name);
}

std::string GetPamServiceName() {
    std::lock_guard<std::mutex> hold(g_serviceLock);
    return g_service;
}

LogonResult CheckLogon(std::string_view user, std::string_view password) {
    // Replies are C strings, so a password "ab", NUL, "x" would otherwise be checked as "ab".
    if (!IsValidUser(user) || password.find('\0') != std::string_view::npos) return LogonResult::kRefused;
    Answers answers;
    answers.user = std::string(user);
    answers.password = std::string(password);
    const pam_conv conversation{&Converse, &answers};
    // A copy, so a concurrent SetPamServiceName cannot change the name during this check.
    const std::string service = GetPamServiceName();

    pam_handle_t* handle = nullptr;
    int status = ::pam_start(service.c_str(), answers.user.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        "cannot start PAM service \"" + service + "\"");
        if (handle != nullptr) ::pam_end(handle, status);
        return LogonResult::kUnavailable;
    }
    status = ::pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // The account stack is asked only once the password has passed; otherwise status keeps the
    // authentication failure.
    if (status == PAM_SUCCESS) status = ::pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    LogonResult result = LogonResult::kRefused;
    switch (status) {
    case PAM_SUCCESS: result = LogonResult::kAccepted; break;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_MAXTRIES:
    case PAM_ACCT_EXPIRED:
    // A password that must be changed counts as refused, since no change is attempted here.
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_PERM_DENIED:
    case PAM_CRED_INSUFFICIENT: result = LogonResult::kRefused; break;
    // Other codes, such as PAM_AUTHINFO_UNAVAIL, say nothing about the password, so they are
    // logged and reported apart from a refusal.
    default:
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        "PAM service \"" + service + "\": " + ::pam_strerror(handle, status));
        result = LogonResult::kUnavailable;
        break;
    }
    ::pam_end(handle, status);
    return result;
}

}  // namespace os2
