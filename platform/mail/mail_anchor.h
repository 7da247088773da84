// Addresses of the messaging system's content and the anchors that reach it
// ("kelvarn.one.murk.Anchor"). An out-box becomes addressable when it is
// published (the user's mail set-up does that); a message made in an
// addressable out-box is addressable too and is kept by the system until
// its out-box is withdrawn. Content made elsewhere (a sender's own out-box)
// has no address and is never kept here.
//
// Addresses have the form "murk:" kind "/" number and are never reused in
// one process.
#pragma once

#include <vector>

#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"
#include "platform/mail/mail_system.h"

namespace mail {

inline constexpr char16_t kAnchorService[] = u"kelvarn.one.murk.Anchor";

class XAnchor : public virtual binding::XInterface {
public:
    // Binds the anchor to the content at address; false (and unbound) when
    // there is none.
    virtual bool bind(const binding::UString& address) = 0;
    // The bound address; empty when unbound.
    virtual binding::UString getAddress() = 0;
    // The bound content's folder interface; empty when it is no folder.
    virtual binding::Reference<XFolder> getFolder() = 0;
    // The bound content object; empty when unbound.
    virtual binding::Reference<binding::XInterface> getContent() = 0;
};

const binding::TypeDescription* XAnchorType();
binding::Reference<XAnchor> QueryAnchor(binding::XInterface* object);

// Makes an out-box addressable inside the folder at folderUrl and returns
// its address; the same address when it was published before.
binding::UString PublishOutBox(const binding::Reference<OutBox>& outBox, const binding::UString& folderUrl);
// Withdraws the content at address and everything made in it.
void WithdrawContent(const binding::UString& address);

// The addresses of content of type inside the content at scope (a folder
// URL or a content address); an empty scope means anywhere. In the order
// the content was made.
std::vector<binding::UString> ContentAddresses(const binding::UString& scope, const binding::UString& type);

// Makes a mail in-tray addressable under its own "file:" URL as one
// kPop3BoxType content whose properties "Title" and "URL" are title and
// fileUrl; publishing the same URL again keeps the first. False for an
// empty URL.
bool PublishInTray(const binding::UString& fileUrl, const binding::UString& title);

namespace detail {
binding::InterfaceKey AnchorKey();
// A new address for a message made in an out-box, registered for message;
// empty when the out-box has no address.
binding::UString AddMessage(const OutBox* outBox, const binding::Reference<binding::XInterface>& message);
// Registers the anchor service (called by RegisterMailServices).
void RegisterAnchorService(bool on);
}  // namespace detail

}  // namespace mail
