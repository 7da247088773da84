// Address-book texts as participants: name, mail address and calendar URL
// (lines of the input) always make one participant on an empty list, never
// a second equal one, and an invitation only with somewhere to send it.
#include <cstdlib>
#include <string_view>

#include "client/session/TwAddressBook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    binding::UString fields[3];
    for (binding::UString& field : fields) {
        const size_t end = rest.find('\n');
        field = binding::Wide(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    TwParticipantList list;
    if (!AddParticipantToList(fields[0], fields[1], fields[2], list, true)) std::abort();
    if (AddParticipantToList(fields[0], fields[1], fields[2], list, true) || list.Count() != 1) std::abort();
    const TwParticipant& added = *list.At(0);
    const bool withUid = added.ResourceUid.IsSet() && !added.ResourceUid.Get()->IsEmpty();
    if (added.UpdateCalendar != (withUid ? 1 : 0)) std::abort();

    binding::UString address;
    if (GetMailtoAddress(fields[2], address) && address.View().starts_with(u"/")) std::abort();
    const binding::UString url = MakeMailtoUrl(fields[1]);
    if (!url.IsEmpty() && !url.View().starts_with(u"mailto:")) std::abort();
    return 0;
}
