/*
 * Finds the lock that belongs to a context: one that implements TwWrapperContext answers with its
 * own, and any other falls back to a single mutex shared by the process. MakeTwWrapperContext
 * builds a context of the first kind around a lock the caller supplies.
 */
#include "core/remote/TwWrapperContext.h"

#include "platform/binding/immortal.h"
#include "platform/binding/remote_object.h"

namespace {

class LockContext final : public binding::RemoteObject, public TwWrapperContext {
public:
    explicit LockContext(osl::Lockable& lock) : lock_(lock) {}
    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }
    osl::Lockable& GetWrapperLock() override { return lock_; }

private:
    // Borrowed, not owned: the lock must outlive every reference to this context.
    osl::Lockable& lock_;
};

}  // namespace

osl::Lockable& TwWrapperLockOf(binding::XInterface* context) {
    // A null context also fails the cast and so gets the process lock.
    if (auto* owner = dynamic_cast<TwWrapperContext*>(context)) return owner->GetWrapperLock();
    // Wrappers may be released during unload, after other statics are gone.
    static binding::detail::Immortal<osl::Mutex> processLock;
    return *processLock.get();
}

binding::Reference<binding::XInterface> MakeTwWrapperContext(osl::Lockable& lock) {
    return binding::Reference<binding::XInterface>(tools::Make<LockContext>(lock));
}
