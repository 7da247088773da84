/*
 * Turns the client settings into a running SMTP delivery and a published out-box whose messages go
 * to the configured server. Start checks the settings first, then sets the listener, starts the
 * delivery, creates the out-box and publishes it last, so that nothing can be filed before the
 * delivery runs. Stop goes the other way from the out-box to the delivery. Both hinge on running_,
 * which is set only once all of this has succeeded; a refusal on the way therefore has to undo its
 * own steps, because Stop would do nothing.
 */
#include "client/session/TwClientMail.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "client/session/TwClientFolders.h"
#include "client/session/TwClientMailNotices.h"
#include "client/session/TwServerConnection.h"
#include "platform/binding/any.h"
#include "platform/binding/sequence.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/mail/spool.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path.h"

namespace {

using binding::Reference;
using binding::UString;

constexpr char kComponent[] = "TwClientMail";
constexpr char kAllowClearTextRemote[] = "AllowClearTextRemote";
constexpr char kDefaultStartTls[] = "try";
constexpr size_t kMaxUserBytes = 256;

void Report(tools::DiagnosticLevel level, const std::string& text) { tools::Diagnose(level, kComponent, text); }

// Printable ASCII without blanks: nothing that could end an SMTP line.
bool IsSmtpUser(const std::string& text) {
    // An empty user passes and means that no login is set up. Bytes from 0x80 up fail whether char
    // is signed or not: as negative values they are not above the blank, as positive ones they are
    // not below 0x7F.
    return text.size() <= kMaxUserBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// How many messages wait in folder, for a report on why they stay.
std::string WaitingText(const std::string& folder) {
    const size_t count = folder.empty() ? 0 : mail::Spool(folder).List().size();
    // An empty text lets the caller append the result unconditionally. With three messages the
    // report ends in "; 3 messages wait in" and the folder.
    if (count == 0) return {};
    return "; " + std::to_string(count) + (count == 1 ? " message waits" : " messages wait") + " in " + folder;
}

}  // namespace

TwClientMail::TwClientMail() : notices_(std::make_shared<TwClientMailNotices>()) {}

TwClientMail::~TwClientMail() { Stop(); }

std::string TwClientMail::GetSpoolFolder() {
    const std::string config = binding::Narrow(GetConfigDirectory());
    return config.empty() ? std::string() : tools::Path(config).Append(kSpoolFolderName).GetText();
}

bool TwClientMail::Start(const UString& password) {
    // A call while running keeps the present delivery; another password or changed settings take
    // effect only after Stop and a new Start.
    if (running_) return true;
    // The messaging system serves mail in too (the in-trays the calendar's
    // properties offer): there with or without an outgoing server.
    mail::RegisterMailServices();
    const std::string spool = GetSpoolFolder();
    const std::string server = ReadClientSetting(kSmtpServerKey, {});
    // Each refusal goes through here, so the report also says how much mail is held back in the
    // spool. It returns false for Start to pass on.
    auto refuse = [&spool](const std::string& why, tools::DiagnosticLevel level = tools::DiagnosticLevel::kError) {
        Report(level, "no mail is sent: " + why + WaitingText(spool));
        return false;
    };
    if (spool.empty()) return refuse("there is no configuration folder for the mail spool");
    // Not set up at all: a client without mail is no fault.
    if (server.empty()) {
        return refuse("the client settings name no " + std::string(kSmtpServerKey), tools::DiagnosticLevel::kWarning);
    }

    std::string host;
    uint16_t port = 0;
    // The parsed host serves the loopback test below and the port only the syntax check; the
    // delivery is given the setting's text as it stands.
    if (!mail::ParseServerName(server, host, port)) {
        return refuse(std::string(kSmtpServerKey) + " \"" + server + "\" is not host[:port]");
    }
    mail::DeliverySettings delivery;
    delivery.spoolFolder = spool;
    const std::string policy = ReadClientSetting(kSmtpStartTlsKey, kDefaultStartTls);
    if (!mail::ParseStartTls(policy, delivery.startTls)) {
        return refuse(std::string(kSmtpStartTlsKey) + " \"" + policy + "\" is not never, try or require");
    }
    delivery.user = ReadClientSetting(kSmtpUserKey, {});
    if (!IsSmtpUser(delivery.user)) {
        return refuse(std::string(kSmtpUserKey) + " must be printable ASCII without blanks");
    }
    // For this computer, or with the flag set, the policy stays as configured. For another host
    // without the flag, a missing SmtpStartTls reads as "try" and is raised to kRequire below,
    // while "never" is refused.
    if (!TwServerConnection::IsLoopbackHost(binding::Wide(host)) && !ReadClientFlag(kAllowClearTextRemote, false)) {
        // The wire to another computer carries the mail and the login.
        if (delivery.startTls == mail::StartTls::kNever) {
            return refuse(std::string(kSmtpStartTlsKey) + "=never would send mail to " + host +
                          " in clear; a host other than this computer needs " + kAllowClearTextRemote +
                          " in the client settings");
        }
        delivery.startTls = mail::StartTls::kRequire;
    }
    // Only a warning: the delivery is started all the same, and the server decides about the
    // login.
    if (!delivery.user.empty() && password.IsEmpty()) {
        Report(tools::DiagnosticLevel::kWarning, std::string(kSmtpUserKey) + " is set but no SMTP password is kept; "
                                                                               "the server may refuse the login");
    }
    delivery.password = binding::Narrow(password);
    // Also what an earlier setting spooled: the client has this one server.
    delivery.server = server;

    // Heard from the first attempt on, also at what an earlier run spooled.
    mail::SetDeliveryListener(notices_->MakeListener());
    std::string why;
    if (!mail::StartDelivery(delivery, why)) {
        // The listener was set before the start, so a failed start has to take it back.
        mail::SetDeliveryListener({});
        return refuse(why);
    }

    // The out-box: its messages are spooled for the configured server.
    const UString folderUrl = binding::Wide("file://" + spool + "/");
    try {
        const auto system = mail::QueryMailSystem(
            binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        const Reference<mail::XFolder> folder = system ? system->openFolder(folderUrl) : Reference<mail::XFolder>();
        const Reference<binding::XInterface> made = folder ? folder->createContent(mail::kOutBoxType) : nullptr;
        // The cast gives null if the content created is of another class; outBox_ then stays empty
        // and is handled below like a failed creation.
        outBox_ = Reference<mail::OutBox>(dynamic_cast<mail::OutBox*>(mail::QueryFolder(made.get()).get()));
    } catch (const std::exception& e) {
        why = e.what();
    }
    // Reached with the delivery already running, both when a step gave null and when one threw;
    // only a throw adds its own text to the reason.
    if (!outBox_) {
        mail::StopDelivery();
        mail::SetDeliveryListener({});
        return refuse("the messaging system made no out-box" + (why.empty() ? std::string() : ": " + why));
    }
    // The property takes a sequence of named values, here a single one that pairs the SMTP kind
    // with the configured server.
    binding::Sequence servers(binding::NamedValueType(), 1);
    binding::Any name;
    name.SetString(binding::Wide(server));
    servers.Element<binding::NamedValue>(0) = binding::NamedValue{UString(mail::kSmtpServerKind), name};
    binding::Any value;
    value.SetSequence(servers);
    outBox_->SetPropertyValue(mail::kSendServerNames, value);
    // Set before the out-box is published, so that no message is filed without its title; the
    // notices show that title as the mail's name.
    outBox_->SetNotesTitles(true);
    address_ = mail::PublishOutBox(outBox_, folderUrl);
    running_ = true;
    return true;
}

void TwClientMail::Stop() {
    if (!running_) return;
    // Cleared first, so a repeated Stop, such as the destructor's after an explicit one, returns
    // at once.
    running_ = false;
    // Withdrawn first: nothing is filed into an out-box that no longer spools.
    mail::WithdrawContent(std::exchange(address_, UString()));
    outBox_.Clear();
    mail::StopDelivery();
    mail::SetDeliveryListener({});
}

const std::string& TwClientMail::GetDeliveryNote() const { return notices_->GetNote(); }
