/*
 * Turns one event into an HTML page and files that page as a message in the first out-box of the
 * mail system. SendReminderMail drives it: it finds the out-box, settles sender and recipient, has
 * BuildReminderMailBody compose the page, passes the page through an internet-library document and
 * copies the result into a new message, which the insert command then files. Each step returns
 * early when something it needs is absent, and the message is created only after all those checks.
 * No state is kept between calls.
 */
#include "client/reminders/TwReminderMail.h"

#include <memory>
#include <string>
#include <vector>

#include "client/reminders/TwInetLibraryLoader.h"
#include "client/reminders/TwShortEventInfo.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwResId.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/settings.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/mime.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/html_writer.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;

constexpr char kUserEMail[] = "UserEMail";
constexpr char kHtmlType[] = "text/html";
constexpr char16_t kEventKind[] = u"Event";
constexpr char16_t kQuotedTitle[] = u"\"$(TITLE)\"";
constexpr uint16_t kNoIndex = 0xFFFF;

std::string Text(uint16_t id) {
    return binding::Narrow(TwResId(id).LoadUString());
}

// Only the first occurrence is replaced, and a text without the placeholder comes back unchanged.
// The inserted value is not scanned again by the same call, so a value that contains the
// placeholder cannot loop.
std::string ReplaceFirst(std::string text, std::string_view placeholder, const std::string& value) {
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

// One mailbox without a name: the only address a reminder sends to or from.
bool IsOneAddress(const std::string& text) {
    // A parsed mailbox with a display name is refused as well: the sender is later built as a
    // label followed by the address in angle brackets, which needs the bare address.
    mail::Mailbox box;
    std::string why;
    return !text.empty() && mail::ParseMailbox(text, box, why) && box.name.empty();
}

Any StringAny(const UString& text) {
    Any any;
    any.SetString(text);
    return any;
}

// The label of a section: the event kind's display name of key, and ":".
std::string Label(const TwResourcePairTable& table, const char16_t* key) {
    UString out;
    table.FindFirst(out, UString(key));
    return binding::Narrow(out) + ":";
}

}  // namespace

// Builds the page front to back in one string. Texts from resources, the event and the caller are
// appended through AppendHtmlText or AppendHtmlAttribute; only fixed markup is added directly, and
// new pieces must keep to that.
std::string BuildReminderMailBody(const TwShortEventInfo& event, const std::string& subject, const std::string& url) {
    const gui::International international = gui::Settings::GetInternational();
    std::string body;
    body.reserve(512);
    body += "<HTML><HEAD><TITLE>";
    tools::AppendHtmlText(body, subject);
    body += "</TITLE></HEAD><BODY>\n<BIG>";
    tools::AppendHtmlText(body, Text(kReminderHeadingText));
    body += "</BIG>\n<P>\n";

    std::string line = Text(kReminderLineText);
    // The times and dates go in while the line is still plain text, so they are escaped together
    // with it below. The title's placeholder stays, because it marks where the link goes.
    line = ReplaceFirst(line, "$(STARTTIME)", international.FormatTime(event.StartDate.GetTime(), false));
    line = ReplaceFirst(line, "$(STARTDATE)", international.FormatDate(event.StartDate.GetDate(), false));
    line = ReplaceFirst(line, "$(ENDDATE)", international.FormatDate(event.EndDate.GetDate(), false));
    line = ReplaceFirst(line, "$(ENDTIME)", international.FormatTime(event.EndDate.GetTime(), false));
    const std::string placeholder = binding::Narrow(UString(kQuotedTitle));
    // Splits the line around the quoted title. In a line starting with Event, a space and the
    // placeholder, at is 6: the first 6 characters precede the link and the rest resumes at 16,
    // the placeholder being 10 long. Without a placeholder at is npos, so substr gives the whole
    // line and the link follows it.
    const size_t at = line.find(placeholder);
    tools::AppendHtmlText(body, line.substr(0, at));
    // The link's address is quoted and escaped: an address from item data
    // must not leave the attribute.
    body += "\n<A href=\"";
    tools::AppendHtmlAttribute(body, url);
    body += "\">";
    // The placeholder included its quotes, so they are put back here and become part of the link
    // text.
    std::string title = "\"";
    title.append(binding::Narrow(event.Title)).append("\"");
    tools::AppendHtmlText(body, title);
    body += "</A>\n";
    // The test is needed because npos + 10 wraps around to 9, which would repeat the line's tail
    // or make substr throw on a shorter line.
    if (at != std::string::npos) tools::AppendHtmlText(body, line.substr(at + placeholder.size()));

    // Without the name table the three sections are left out, and the page is still closed
    // properly.
    if (const TwResourcePairTable* labels = TwPropertyValueTexts::GetItemKindNameTable(UString(kEventKind))) {
        if (!event.Description.IsEmpty()) {
            body += "\n<P>\n<DL><DT><B>\n";
            tools::AppendHtmlText(body, Label(*labels, u"Description"));
            body += "\n</B><DD>\n";
            tools::AppendHtmlText(body, binding::Narrow(event.Description));
            body += "\n</DL>";
        }
        // A first pass looks for at least one name, so that no heading stands above an empty list.
        bool names = false;
        for (uint16_t i = 0; i < event.Participants.Count(); ++i) names = names || !event.Participants.At(i)->Name.IsEmpty();
        if (names) {
            body += "\n<P>\n<DL><DT><B>";
            tools::AppendHtmlText(body, Label(*labels, u"Participants"));
            body += "</B><DD>\n";
            for (uint16_t i = 0; i < event.Participants.Count(); ++i) {
                const UString& name = event.Participants.At(i)->Name;
                if (name.IsEmpty()) continue;
                tools::AppendHtmlText(body, binding::Narrow(name));
                body += "<BR>\n";
            }
            body += "</DL>";
        }
        bool links = false;
        for (uint16_t i = 0; i < event.Links.Count(); ++i) links = links || !event.Links.At(i)->Name.IsEmpty();
        if (links) {
            body += "\n<P>\n<DL><DT><B>";
            tools::AppendHtmlText(body, Label(*labels, u"Links"));
            body += "</B><DD>\n";
            for (uint16_t i = 0; i < event.Links.Count(); ++i) {
                const TwLink& link = *event.Links.At(i);
                // The name is the link's only visible text, so a link without one is skipped even
                // if it has a URL.
                if (link.Name.IsEmpty()) continue;
                body += "<A href=\"";
                tools::AppendHtmlAttribute(body, binding::Narrow(link.URL));
                body += "\">";
                tools::AppendHtmlText(body, binding::Narrow(link.Name));
                body += "</A><BR>\n";
            }
            body += "</DL>";
        }
    }
    body += "</P></BODY></HTML>\n";
    return body;
}

void SendReminderMail(const TwShortEventInfo& event, const UString& url, uint16_t index) {
    const Reference<mail::XMailSystem> system = mail::QueryMailSystem(
        binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
    if (!system) return;
    const std::vector<UString> outBoxes = system->getContentAddresses(UString(), mail::kOutBoxType);
    // front() below needs at least one entry.
    if (outBoxes.empty()) return;
    const Reference<mail::XAnchor> anchor =
        mail::QueryAnchor(binding::ServiceManager::Instance().CreateInstance(mail::kAnchorService).get());
    if (!anchor || !anchor->bind(outBoxes.front())) return;
    const Reference<mail::XFolder> outBox = anchor->getFolder();
    if (!outBox) return;

    std::string own = ReadClientSetting(kUserEMail, {});
    // An unusable own address counts as none: it serves neither as recipient nor as sender, but a
    // reminder with its own address is still mailed.
    if (!IsOneAddress(own)) own.clear();
    std::string recipient;
    // An index past the list, such as 2 with two reminders, falls through to the user's own
    // address.
    if (index != kNoIndex && index < event.Reminders.Count()) recipient = binding::Narrow(event.Reminders.At(index)->Action);
    if (recipient.empty()) recipient = own;
    if (recipient.empty()) return;
    // Only the reminder's own address can fail here, since the user's was checked above. A bad one
    // ends the mail and does not fall back to the user's.
    if (!IsOneAddress(recipient)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders",
                        "a reminder mail goes to no address that is not one mailbox");
        return;
    }

    // The document first: without the library nothing is made in the out-box.
    const std::unique_ptr<inet::Session> session = TwInetLibraryLoader::Get().NewINetSession();
    if (!session) return;
    // Locals are destroyed in reverse order, so the document goes before the message object and
    // that before the session.
    const std::unique_ptr<inet::MessageObject> messages(session->MakeMessageObject());
    if (!messages) return;
    const std::unique_ptr<inet::Document> document(messages->MakeDocument());
    if (!document) return;

    // The title enters the subject as plain text; the body builder escapes the subject for the
    // page's TITLE.
    const std::string subject = ReplaceFirst(Text(kReminderSubjectText), "$(ARG1)", binding::Narrow(event.Title));
    const std::string body = BuildReminderMailBody(event, subject, binding::Narrow(url));
    document->SetContentType(kHtmlType);
    document->SetBody(std::vector<uint8_t>(body.begin(), body.end()));

    try {
        const Reference<binding::XInterface> content = outBox->createContent(mail::kMessageType);
        const auto message =
            binding::QueryInterfaceAs<binding::XPropertyAccessor>(content.get(), binding::keys::kXPropertyAccessor);
        const auto part = mail::QueryDataContainer(
            binding::ServiceManager::Instance().CreateInstance(mail::kDataContainerService).get());
        const auto command = mail::QueryCommandProcessor(content.get());
        if (!message || !part || !command) return;
        message->SetPropertyValue(mail::kMessageTo, StringAny(binding::Wide(recipient)));
        // A sender is one mailbox: the label is its name.
        const std::string from = own.empty() ? std::string() : Text(kReminderSenderText) + " <" + own + ">";
        // With no usable own address the sender is set to an empty text.
        message->SetPropertyValue(mail::kMessageFrom, StringAny(binding::Wide(from)));
        message->SetPropertyValue(mail::kTitle, StringAny(binding::Wide(subject)));
        part->setContentType(binding::Wide(document->GetContentType()));
        part->setData(document->GetBody());
        Any bodyAny;
        bodyAny.SetInterface(Reference<binding::XInterface>(part.get()), mail::XDataContainerType());
        message->SetPropertyValue(mail::kMessageBody, bodyAny);
        // Runs last, when recipient, sender, title and body are all set on the message.
        command->execute(mail::kInsertCommand, Any());
    } catch (const binding::Exception& e) {
        // A binding exception from any step of the filing ends here as a warning, so the caller is
        // not told.
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders",
                        "a reminder mail cannot be filed: " + binding::Narrow(e.Message()));
    }
}
