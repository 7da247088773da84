#include "core/protocols/DescribeDeliveryProblem.h"

#include "core/items/TwParticipant.h"
#include "core/protocols/MapValuesToItemClass.h"
#include "core/remote/XScheduleWriteContainer.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"

namespace {

using binding::UString;

// The calendar URL of a participant held by value, or of the first of a
// held participant list; empty otherwise.
UString ParticipantUrl(const TwValueHolder* held) {
    if (held == nullptr || held->GetValue() == nullptr) return UString();
    const TwParticipant* participant = nullptr;
    if (held->GetType() == GetTwParticipantClass()) {
        participant = static_cast<const TwParticipant*>(held->GetValue());
    } else if (const auto* sequence = dynamic_cast<const TwSequenceType*>(held->GetType());
               sequence != nullptr && sequence->GetElementType() == GetTwParticipantClass()) {
        const auto& list = *static_cast<const TwValueList*>(held->GetValue());
        if (list.Count() > 0) participant = TwStructAt<TwParticipant>(list, 0);
    }
    return participant != nullptr && participant->ResourceUid.IsSet() ? *participant->ResourceUid.Get() : UString();
}

}  // namespace

TwDeliveryProblem DescribeDeliveryProblem(const binding::Sequence& values, const UString& container, uint16_t method,
                                          const UString& uid, const UString& url) {
    TwDeliveryProblem problem;
    problem.ItemUid = uid;
    problem.Recipient = url;
    problem.Method = method;
    const char16_t* sender = method == TwSendKind::kReply ? u"Participants" : u"Owner";
    // The two values it names, never the rest: an item with thousands of
    // participants, told to as many, is converted once by nobody here.
    TwPropertyValueList typed;
    MapNamedValuesToItemClass(values, container, {u"Title", sender}, typed);
    if (const TwValueHolder* title = FindPropertyValueByName(typed, UString(u"Title"))) {
        (void)ExtractUString(*title, problem.Title);
    }
    problem.SenderUrl = ParticipantUrl(FindPropertyValueByName(typed, UString(sender)));
    return problem;
}
