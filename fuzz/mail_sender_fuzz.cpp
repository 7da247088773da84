// Schedule mail from arbitrary bytes, taken as mail in takes it: the
// message is read within its caps, its sender is the From address only
// where Sender and Return-Path agree, and the vCalendar of its last part is
// imported under that sender into a calendar holding one invitation
// (organised by org@example.org, with carl and dave invited). Whatever the
// mail says, only the organiser replaces or cancels the invitation, and a
// participant's answer changes only that participant; every exception the
// reader raises is a refusal.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/vcal/TwVCalendar.h"
#include "fuzz/one_item_calendar.h"
#include "platform/binding/exceptions.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/maildir_message.h"
#include "platform/tools/ref.h"
#include "platform/tools/string.h"

namespace {

using binding::UString;

constexpr char16_t kOrganiser[] = u"org@example.org";

TwParticipant Person(const char16_t* address, uint16_t role) {
    TwParticipant p;
    p.Address = UString(address);
    p.Name = UString(address);
    p.Role = role;
    p.ResourceUid.Set(UString(u"mailto:").Concat(address));
    return p;
}

TwObject::Ptr Invitation() {
    TwObject::Ptr made = TwEvent::Class()->GetDefaultObject()->Clone();
    auto& event = static_cast<TwEvent&>(*made);
    event.Uid = UString(u"inv1");
    event.Title = UString(u"Planning");
    event.Owner = Person(kOrganiser, TwParticipantRole::kOrganiser);
    event.Participants.Append(Person(u"carl@example.org", TwParticipantRole::kAttendee));
    event.Participants.Append(Person(u"dave@example.org", TwParticipantRole::kAttendee));
    return made;
}

// The participant is the sender: its address, or its mail URL.
bool IsSender(const TwParticipant& who, const UString& sender) {
    if (tools::EqualsIgnoreAsciiCase(who.Address.View(), sender.View())) return true;
    const UString* url = who.ResourceUid.Get();
    return url != nullptr && tools::EqualsIgnoreAsciiCase(url->View(), UString(u"mailto:").Concat(sender).View());
}

bool SameAnswer(const TwParticipant& a, const TwParticipant& b) {
    return a.State == b.State && a.Notes == b.Notes && a.Address == b.Address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > mail::kMaxMessageFileSize) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mail::MaildirMessage message;
    std::string why;
    if (!mail::ParseMaildirMessage(bytes, message, why)) return 0;
    const std::optional<std::string> vouched = mail::GetVouchedSender(message);
    if (!vouched) return 0;
    if (*vouched != *message.from) std::abort();
    // Where mail in finds the vCalendar: the last part of a multipart/mixed.
    const binding::Reference<mail::XDataContainer> body = mail::MakeBodyContainers(message.body);
    if (!body || !mail::ContentTypeStartsWith(binding::Narrow(body->getContentType()), "multipart/mixed") ||
        body->getPartCount() == 0)
        return 0;
    const binding::Reference<mail::XDataContainer> last = body->getPart(body->getPartCount() - 1);
    if (!last || !mail::ContentTypeStartsWith(binding::Narrow(last->getContentType()), "text/x-vCalendar")) return 0;
    const std::vector<uint8_t> text = last->getData();

    TwVCalendar reader(0);
    if (text.size() > UINT32_MAX || !reader.ParseMemory(text.data(), static_cast<uint32_t>(text.size()))) return 0;
    const UString sender = binding::Wide(*vouched);
    reader.SenderAddress = sender;
    // The receiving user's own calendar: mail is checked against it.
    reader.UserCalendarUrl = UString(u".schedule://bob@127.0.0.1:7117/");
    fuzz::StoredEvent stored{Invitation()};
    const TwObject::Ptr before = stored.event->Clone();
    {
        const tools::Ref<fuzz::ImportCursor> cursor = tools::Make<fuzz::ImportCursor>(stored);
        try {
            reader.ImportEvents(binding::Reference<objmodel::XCursor>(cursor.get()));
        } catch (const binding::Exception&) {
            // Another version, the expansion steps run out, a value the
            // item cannot take: a refusal.
        }
    }
    const auto& was = static_cast<const TwEvent&>(*before);
    const bool fromOrganiser = IsSender(was.Owner, sender);
    if ((stored.removed || stored.replaced) && !fromOrganiser) std::abort();
    if (stored.changed && !stored.replaced) {
        const TwEvent& now = stored.Event();
        if (now.Participants.Count() != was.Participants.Count() || now.Title != was.Title) std::abort();
        for (uint16_t i = 0; i < was.Participants.Count(); ++i) {
            const TwParticipant& old = *was.Participants.At(i);
            if (!SameAnswer(old, *now.Participants.At(i)) && !IsSender(old, sender)) std::abort();
        }
    }
    return 0;
}
