// The client's outgoing mail: the client settings "SmtpServer" (host[:port]),
// "SmtpStartTls" (never, try or require; try when missing) and "SmtpUser",
// with the SMTP password from the session's private store, start the SMTP
// delivery over the spool <config>/mail-spool and publish one out-box, the
// one the item mail and the reminder mail file their messages in.
// Everything spooled goes to the configured server, also what was spooled
// under an earlier setting.
//
// Without a usable set-up (no SmtpServer, one that is not host[:port], a
// policy that would send in clear to another computer) nothing starts, no
// out-box is published and the reason is reported; what waits in the spool
// stays there for a later start. The messaging system's services are
// registered either way: mail in (the in-trays) needs no outgoing server.
// Mail to a host other than this computer
// goes only over TLS unless "AllowClearTextRemote" is set: "never" is
// refused and "try" taken as "require".
//
// What the SMTP server makes of each message of the out-box (tried again,
// refused for good, sent) reaches the user through TwClientMailNotices: the
// out-box keeps each message's title as its note for that, and the notices
// hear the delivery while it runs.
//
// The password is a secret: it goes to the delivery only, never into a
// diagnostic or a settings file. GUI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

namespace mail {
class OutBox;
}

class TwClientMailNotices;

class TwClientMail {
public:
    static constexpr char kSmtpServerKey[] = "SmtpServer";
    static constexpr char kSmtpStartTlsKey[] = "SmtpStartTls";
    static constexpr char kSmtpUserKey[] = "SmtpUser";
    static constexpr char kSpoolFolderName[] = "mail-spool";

    TwClientMail();
    ~TwClientMail();
    TwClientMail(const TwClientMail&) = delete;
    TwClientMail& operator=(const TwClientMail&) = delete;

    // Reads the client settings and starts; false, reported, when nothing
    // was started.
    [[nodiscard]] bool Start(const binding::UString& password);
    // Withdraws the out-box, then stops the delivery; the spool stays.
    void Stop();
    bool IsRunning() const { return running_; }
    // The published out-box's address; empty while not running.
    const binding::UString& GetOutBoxAddress() const { return address_; }
    // <config>/mail-spool; empty without a configuration folder.
    static std::string GetSpoolFolder();
    // What the status line says of mail being tried again; empty when none is.
    const std::string& GetDeliveryNote() const;

private:
    std::shared_ptr<TwClientMailNotices> notices_;
    binding::Reference<mail::OutBox> outBox_;
    binding::UString address_;
    bool running_ = false;
};
