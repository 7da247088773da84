/*
 * Keeps one process-wide directory of addressable mail content and serves the anchors that look it
 * up. Publishing an out-box or in-tray adds an entry, and a message made in a published out-box
 * gets an entry whose scope is that out-box's address, so scopes form a tree that withdrawal
 * follows downwards. An anchor's bind copies a reference out of the directory, so content already
 * bound stays alive after it is withdrawn. One lock guards the directory, and each anchor has its
 * own for its binding.
 */
#include "platform/mail/mail_anchor.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/property_set.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/maildir_box.h"
#include "platform/tools/ref.h"

namespace mail {

namespace {

using binding::InterfaceKey;
using binding::Reference;
using binding::UString;
using binding::XInterface;

using detail::AnchorKey;

// One addressable content object. identity tells an out-box again by its
// object; scope is the folder URL or address it was made in.
struct Entry {
    UString address;
    UString type;
    UString scope;
    // Set for out-boxes only, null for in-trays and messages. The pointer stays unique while the
    // entry exists, because content holds the same object alive.
    const void* identity = nullptr;
    Reference<XInterface> content;
};

struct Directory {
    std::mutex lock;
    // New entries go to the end and withdrawal keeps the order of the rest; WithdrawContent's
    // single pass and the order of ContentAddresses both depend on it.
    std::vector<Entry> entries;  // guarded by lock, in the order made
    uint64_t next = 1;           // guarded by lock

    // The caller holds lock. One counter serves every kind: a first out-box gets murk:out-box/1
    // and a message made next murk:message/2. The counter never goes back, so a withdrawn address
    // is not given out again.
    UString NewAddressLocked(std::u16string_view kind) {
        return UString(u"murk:") + UString(kind) + UString(u"/") + binding::Wide(std::to_string(next++));
    }
};

Directory& TheDirectory() {
    // Never destroyed: content released at exit might still reach it.
    static binding::detail::Immortal<Directory> directory;
    return *directory.get();
}

// Anchors made by the service: bound to one address at a time.
class Anchor final : public binding::RemoteObject, public XAnchor {
public:
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == AnchorKey()) {
            out.Set(static_cast<XAnchor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    bool bind(const UString& address) override {
        // The reference is copied under the directory's lock, which is let go before mutex_ is
        // taken, so bind never holds both locks at once.
        Reference<XInterface> found;
        {
            Directory& directory = TheDirectory();
            std::lock_guard<std::mutex> hold(directory.lock);
            for (const Entry& entry : directory.entries) {
                if (entry.address == address) found = entry.content;
            }
        }
        std::lock_guard<std::mutex> hold(mutex_);
        content_ = found;
        // A failed bind also drops the earlier binding: content and address are replaced together
        // under one lock and never disagree.
        address_ = found ? address : UString();
        return static_cast<bool>(found);
    }
    UString getAddress() override {
        std::lock_guard<std::mutex> hold(mutex_);
        return address_;
    }
    // Goes through getContent, which takes and frees mutex_ itself; holding it here as well would
    // lock a non-recursive mutex twice. The query then runs on a reference of its own, outside the
    // lock.
    Reference<XFolder> getFolder() override { return QueryFolder(getContent().get()); }
    Reference<XInterface> getContent() override {
        std::lock_guard<std::mutex> hold(mutex_);
        return content_;
    }

private:
    std::mutex mutex_;
    UString address_;               // guarded by mutex_
    Reference<XInterface> content_;  // guarded by mutex_
};

// What an in-tray shows through its anchor: its title and URL, which
// nobody writes through it.
class InTrayContent final : public binding::RemoteObject, public binding::XPropertyAccessor {
public:
    InTrayContent(UString url, UString title) : url_(std::move(url)), title_(std::move(title)) {}

    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == binding::keys::kXPropertyAccessor) {
            out.Set(static_cast<binding::XPropertyAccessor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const UString&, const binding::Any&) override {}
    binding::Any GetPropertyValue(const UString& name) override {
        // Stays as constructed for a name other than the two below.
        binding::Any value;
        if (name == UString(kTitle)) value.SetString(title_);
        if (name == UString(u"URL")) value.SetString(url_);
        return value;
    }
    void AddChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}

private:
    const UString url_;
    const UString title_;
};

}  // namespace

bool PublishInTray(const UString& fileUrl, const UString& title) {
    if (fileUrl.IsEmpty()) return false;
    Directory& directory = TheDirectory();
    std::lock_guard<std::mutex> hold(directory.lock);
    for (const Entry& entry : directory.entries) {
        if (entry.address == fileUrl) return true;
    }
    const tools::Ref<InTrayContent> content = tools::Make<InTrayContent>(fileUrl, title);
    // The null identity keeps AddMessage from taking an in-tray for an out-box, and with an empty
    // scope it is listed only when ContentAddresses is asked for anywhere.
    directory.entries.push_back(Entry{fileUrl, UString(kPop3BoxType), UString(), nullptr,
                                      Reference<XInterface>(static_cast<binding::XPropertyAccessor*>(content.get()))});
    return true;
}

const binding::TypeDescription* XAnchorType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(
        UString(u"kelvarn.one.murk.XAnchor"), AnchorKey());
    // The initialiser of a local static runs once even when threads race, so the type is
    // registered a single time, on the first call.
    static const binding::TypeDescription* registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

Reference<XAnchor> QueryAnchor(XInterface* object) {
    if (object == nullptr) return {};
    return binding::QueryInterfaceAs<XAnchor>(object, AnchorKey());
}

// An out-box is recognised by its object, not by its folder: publishing it again with another
// folderUrl returns the old address and leaves the old scope in place.
UString PublishOutBox(const Reference<OutBox>& outBox, const UString& folderUrl) {
    if (!outBox) return {};
    Directory& directory = TheDirectory();
    std::lock_guard<std::mutex> hold(directory.lock);
    for (const Entry& entry : directory.entries) {
        if (entry.identity == outBox.get()) return entry.address;
    }
    Entry entry{directory.NewAddressLocked(u"out-box"), UString(kOutBoxType), folderUrl, outBox.get(),
                Reference<XInterface>(static_cast<XFolder*>(outBox.get()))};
    directory.entries.push_back(entry);
    return entry.address;
}

// The address need not have an entry itself: a folder URL works through the scopes alone. With
// murk:out-box/1 made in folder F and murk:message/2 made in that out-box, withdrawing F drops the
// out-box by its scope, adds its address to gone, and so drops the message in the same pass. An
// unknown address changes nothing.
void WithdrawContent(const UString& address) {
    // Declared ahead of the locked block so that it is destroyed after the lock is released.
    std::vector<Reference<XInterface>> released;
    {
        Directory& directory = TheDirectory();
        std::lock_guard<std::mutex> hold(directory.lock);
        // Content is made after its scope, so one pass finds every level.
        std::vector<UString> gone{address};
        std::vector<Entry> kept;
        for (Entry& entry : directory.entries) {
            bool drop = false;
            for (const UString& g : gone) drop = drop || entry.address == g || entry.scope == g;
            if (drop) {
                gone.push_back(entry.address);
                released.push_back(std::move(entry.content));
            } else {
                kept.push_back(std::move(entry));
            }
        }
        directory.entries = std::move(kept);
    }
    // Released outside the lock: a message going may reach the directory.
}

std::vector<UString> ContentAddresses(const UString& scope, const UString& type) {
    Directory& directory = TheDirectory();
    std::lock_guard<std::mutex> hold(directory.lock);
    std::vector<UString> out;
    for (const Entry& entry : directory.entries) {
        // Only direct content matches a scope: a message is found under its out-box's address, not
        // under the URL of the folder holding that out-box.
        if (entry.type == type && (scope.IsEmpty() || entry.scope == scope)) out.push_back(entry.address);
    }
    return out;
}

namespace detail {

InterfaceKey AnchorKey() {
    static const InterfaceKey key =
        binding::KeyOf(*binding::InterfaceId::Parse("{5B0E8C14-4F2A-11D2-9C3E-00A0C9A1D001}"));
    return key;
}

UString AddMessage(const OutBox* outBox, const Reference<XInterface>& message) {
    Directory& directory = TheDirectory();
    std::lock_guard<std::mutex> hold(directory.lock);
    for (const Entry& entry : directory.entries) {
        // The null test matters because in-trays and messages have a null identity, which a null
        // outBox would otherwise match.
        if (entry.identity == outBox && outBox != nullptr) {
            Entry made{directory.NewAddressLocked(u"message"), UString(kMessageType), entry.address, nullptr, message};
            // This may move the vector's storage and leave entry dangling, so the address is taken
            // from made and the loop is left at once.
            directory.entries.push_back(made);
            return made.address;
        }
    }
    return {};
}

// Once registered, the factory makes a new, unbound anchor on each call. Unregistering leaves the
// directory and its entries untouched.
void RegisterAnchorService(bool on) {
    auto& manager = binding::ServiceManager::Instance();
    if (!on) {
        (void)manager.Unregister(kAnchorService);
        return;
    }
    (void)manager.Register(kAnchorService,
                           [] { return Reference<XInterface>(static_cast<XAnchor*>(tools::Make<Anchor>().get())); });
}

}  // namespace detail

}  // namespace mail
