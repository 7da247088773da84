/*
 * Composes a mail that holds the item twice, as HTML to read and as calendar text.
 * ComposeNotificationMessage wraps the item as a property row, sets the method on it, then builds
 * a multipart container: the HTML comes from the item, the attachment from the row. The container
 * becomes the body of a new content of the given folder. message is cleared at the start and
 * assigned in the last step, so each early return leaves the caller an empty reference.
 * CreateNotificationMessage first builds the item from a list of values and then takes the same
 * path.
 */
#include "core/protocols/ComposeNotificationMessage.h"

#include <memory>
#include <optional>

#include "core/dataview/TwCastrateCursor.h"
#include "core/items/TwProtocolEvent.h"
#include "core/items/TwProtocolTask.h"
#include "core/protocols/BuildNotificationHtml.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwResId.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;

constexpr char16_t kMethodProperty[] = u"Method";
constexpr char16_t kIsReadOnly[] = u"IsReadOnly";

// A null type leaves the content type unset. The result may be null, so callers test it before
// use.
Reference<mail::XDataContainer> NewContainer(const char* type) {
    auto made = mail::QueryDataContainer(
        binding::ServiceManager::Instance().CreateInstance(mail::kDataContainerService).get());
    if (made && type != nullptr) made->setContentType(binding::Wide(type));
    return made;
}

void Append(const Reference<mail::XDataContainer>& root, const Reference<mail::XDataContainer>& part) {
    root->insertPart(part, root->getPartCount());
}

// The item as a one-item vCalendar text.
std::vector<uint8_t> Attachment(const Reference<binding::XPropertyAccessor>& row, const UString& container,
                                const UString& senderKey, const UString& senderUrl, const UString& receiverUrl,
                                uint8_t translate) {
    const Reference<objmodel::XCursor> cursor(tools::Make<TwCastrateCursor>(row).get());
    TwVCalendar calendar(0);
    calendar.OwnerAsAttendee = 0;
    // Without translate both pairs are left out and the sender and receiver strings go unused,
    // which is why CreateNotificationMessage can pass them empty.
    if (translate != 0) {
        calendar.UidTranslations.emplace_back(receiverUrl, UString(u"<receiver>"));
        calendar.UidTranslations.emplace_back(senderKey, senderUrl);
    }
    // A container name other than the events one is exported as tasks.
    if (container == UString(kEventsContainer)) {
        calendar.ExportEvents(cursor);
    } else {
        calendar.ExportTasks(cursor);
    }
    tools::MemoryStream stream(512, 64);
    if (!calendar.WriteToStream(stream)) {
        // A failed write costs only the attachment's content: the part is still added to the mail,
        // empty.
        tools::Diagnose(tools::DiagnosticLevel::kError, "mail", "the notification's attachment could not be written");
        return {};
    }
    stream.Flush();
    // The write position serves as the length, so nothing may seek the stream between the writing
    // and this copy.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.Tell());
}

}  // namespace

void ComposeNotificationMessage(Reference<binding::XPropertyAccessor>& message, const Reference<mail::XFolder>& folder,
                                TwObject& item, const UString& container, uint16_t method, uint8_t noEmptyPart,
                                const UString& senderKey, const UString& senderUrl, const UString& receiverUrl,
                                uint8_t translate, const TwResourceCodeTableSet* codeTables,
                                XRemoteScheduleDataView* view) {
    message.Clear();
    if (!folder) return;
    Reference<binding::XPropertyAccessor> row;
    TwPropertySet::GetWrapper(row, static_cast<XInterface*>(nullptr), &item, 0);
    if (!row) return;
    // Declared outside the condition so that tables loaded here live as long as the pointer to
    // them, which is used until the HTML is built.
    std::optional<TwResourceCodeTableSet> ownTables;
    if (codeTables == nullptr) codeTables = &ownTables.emplace(TwResId(TwResourceCodeTableSet::kCoreCodeTables));

    Any methodValue;
    // Set before Attachment exports the row, so that the calendar text can carry the method.
    methodValue.SetUInt16(method);
    try {
        row->SetPropertyValue(kMethodProperty, methodValue);
    } catch (const binding::UnknownPropertyException&) {
        // An item that is no protocol form has no method to carry.
    }

    const Reference<XInterface> content = folder->createContent(mail::kMessageType);
    const auto properties =
        binding::QueryInterfaceAs<binding::XPropertyAccessor>(content.get(), binding::keys::kXPropertyAccessor);
    const Reference<mail::XDataContainer> root = NewContainer("multipart/mixed");
    if (!properties || !root) return;
    // The empty part goes in first, which makes the HTML the second part; otherwise the HTML
    // leads.
    if (noEmptyPart == 0) {
        const auto empty = NewContainer(nullptr);
        if (!empty) return;
        Append(root, empty);
    }
    const auto html = NewContainer("text/html");
    const auto attachment = NewContainer(kAttachmentType);
    if (!html || !attachment) return;
    html->setData(BuildNotificationHtml(codeTables, method, item, view));
    Append(root, html);
    attachment->setData(Attachment(row, container, senderKey, senderUrl, receiverUrl, translate));
    Append(root, attachment);

    Any body;
    body.SetInterface(Reference<XInterface>(root.get()), mail::XDataContainerType());
    properties->SetPropertyValue(mail::kMessageBody, body);
    Any readOnly;
    readOnly.SetBool(false);
    properties->SetPropertyValue(kIsReadOnly, readOnly);
    message = properties;
}

void CreateNotificationMessage(Reference<binding::XPropertyAccessor>& message, const Reference<mail::XFolder>& folder,
                               const TwValueList& values, const UString& container, uint16_t method,
                               uint8_t noEmptyPart) {
    const bool events = container == UString(kEventsContainer);
    TwObjectClass* cls = events ? TwProtocolEvent::Class() : TwProtocolTask::Class();
    // A clone, because the values set below must not change the class's own default object.
    auto item = cls->GetDefaultObject()->Clone();
    // values is const and its handles are resolved in place against this class, so a copy is
    // changed.
    TwValueList resolved = values;
    ResolvePropertyValueHandles(cls, resolved);
    item->SetPropertyValues(resolved);
    // The null code tables make ComposeNotificationMessage load its own.
    ComposeNotificationMessage(message, folder, *item, container, method, noEmptyPart, UString(), UString(), UString(),
                               0, nullptr);
}
