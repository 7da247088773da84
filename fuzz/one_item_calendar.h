// A calendar of one stored event for targets that run the vCalendar import
// as mail in does: the import cursor offers its owner (a calendar service)
// and empty cursor descriptors; the service finds the stored event by the
// uid of the row being imported, and takes its changes, its removal or its
// replacement. The target then compares the stored event with its start.
#pragma once

#include "core/items/TwEvent.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwObject.h"
#include "fuzz/one_row_cursor.h"
#include "platform/binding/remote_object.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/cursor.h"

namespace fuzz {

// The stored event, and what happened to it.
struct StoredEvent {
    TwObject::Ptr event;
    bool removed = false;
    bool replaced = false;
    bool changed = false;

    const TwEvent& Event() const { return static_cast<const TwEvent&>(*event); }
};

// The stored event found by uid: a change or a removal reaches it.
class FoundCursor final : public RowCursor {
public:
    explicit FoundCursor(StoredEvent& stored) : RowCursor(stored.event->Clone(), true), stored_(stored) {}

private:
    bool Commit() override {
        stored_.event->AssignMembers(Item());
        stored_.changed = true;
        return true;
    }
    bool Remove() override {
        stored_.removed = true;
        return true;
    }
    StoredEvent& stored_;
};

// The cursor a replacement is written through: it copies the import's row.
class ReplacingCursor final : public RowCursor, public objmodel::XItemCopy {
public:
    explicit ReplacingCursor(StoredEvent& stored) : RowCursor(stored.event->Clone(), false), stored_(stored) {}
    void copyCurrentFrom(const binding::Reference<binding::XInterface>& other) override {
        if (auto* cursor = dynamic_cast<RowCursor*>(other.get())) Item().AssignMembers(cursor->Item());
    }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == objmodel::ItemCopyKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<objmodel::XItemCopy*>(this));
            return true;
        }
        return RowCursor::queryInterface(key, out);
    }

private:
    bool Commit() override {
        stored_.event->AssignMembers(Item());
        stored_.replaced = true;
        return true;
    }
    StoredEvent& stored_;
};

class ImportCursor;

// The calendar service: finds the stored event by the uid of the row the
// import cursor holds.
class OneItemService final : public binding::RemoteObject, public objmodel::XCalendarAccessFactory {
public:
    explicit OneItemService(StoredEvent& stored) : stored_(stored) {}
    void SetImportRow(binding::XPropertyAccessor* row) { importRow_ = row; }

    binding::Reference<objmodel::XCursor> openCalendar(const binding::Reference<binding::XPropertyAccessor>&,
                                                       int32_t mode) override {
        if (mode == objmodel::open_mode::kLoadNothing) {
            return binding::Reference<objmodel::XCursor>(tools::Make<ReplacingCursor>(stored_).get());
        }
        binding::UString uid;
        if (importRow_ != nullptr) (void)importRow_->GetPropertyValue(u"Uid").GetString(uid);
        if (stored_.removed || uid != stored_.Event().Uid) {
            return binding::Reference<objmodel::XCursor>(
                tools::Make<RowCursor>(TwEvent::Class()->GetDefaultObject()->Clone(), false).get());
        }
        return binding::Reference<objmodel::XCursor>(tools::Make<FoundCursor>(stored_).get());
    }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == objmodel::CalendarAccessFactoryKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<objmodel::XCalendarAccessFactory*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

private:
    StoredEvent& stored_;
    binding::XPropertyAccessor* importRow_ = nullptr;
};

// The cursor new rows are imported into; a new item is counted, not kept.
class ImportCursor final : public RowCursor,
                           public objmodel::XCursorOwner,
                           public objmodel::XCursorDescriptorFactory {
public:
    explicit ImportCursor(StoredEvent& stored)
        : RowCursor(TwEvent::Class()->GetDefaultObject()->Clone(), true),
          service_(tools::Make<OneItemService>(stored)) {
        service_->SetImportRow(getCurrentRow().get());
    }
    ~ImportCursor() override { service_->SetImportRow(nullptr); }
    uint32_t added = 0;

    binding::Reference<binding::XInterface> getOwner() override {
        return binding::Reference<binding::XInterface>(static_cast<objmodel::XCalendarAccessFactory*>(service_.get()));
    }
    binding::Reference<binding::XPropertyAccessor> createCursorDescriptor() override {
        binding::Reference<binding::XPropertyAccessor> out;
        TwPropertySet::GetWrapper(out, static_cast<binding::XInterface*>(nullptr),
                                  GetTwCursorDescriptorClass()->GetDefaultObject()->Clone().release(), 1);
        return out;
    }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == objmodel::CursorOwnerKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<objmodel::XCursorOwner*>(this));
            return true;
        }
        if (key == objmodel::CursorDescriptorFactoryKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<objmodel::XCursorDescriptorFactory*>(this));
            return true;
        }
        return RowCursor::queryInterface(key, out);
    }

private:
    bool Commit() override {
        ++added;
        return true;
    }
    tools::Ref<OneItemService> service_;
};

}  // namespace fuzz
