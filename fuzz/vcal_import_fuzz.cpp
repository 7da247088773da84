// vCalendar text read into events and tasks: any bytes parse and import into
// an item's property set, whatever their dates, zones, alarms, rules and
// participants say, or are refused with the exchange's error. The cursor
// offers no way to store, so only the readers run.
#include <cstdint>

#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/remote/TwPropertySet.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/objmodel/cursor.h"
#include "platform/tools/ref.h"

namespace {

constexpr uint64_t kExpansionLimit = 100'000;

// One row that every new row starts again from the class's defaults.
class OneRow final : public binding::RemoteObject, public objmodel::XCursor {
public:
    explicit OneRow(TwObjectClass* cls) : item_(cls->GetDefaultObject()->Clone()) {
        TwPropertySet::GetWrapper(row_, static_cast<binding::XInterface*>(nullptr), item_.get());
    }
    ~OneRow() override {
        row_.Clear();
        item_.reset();
    }
    binding::Reference<binding::XPropertyAccessor> getCurrentRow() override { return row_; }
    bool isOnRow() override { return true; }
    bool isBeforeFirst() override { return false; }
    bool isAfterLast() override { return false; }
    bool isFirst() override { return true; }
    bool isLast() override { return true; }
    bool moveFirst() override { return true; }
    bool moveBy(int32_t) override { return false; }
    bool moveLast() override { return true; }
    void insertNewRow() override { item_->AssignMembers(*item_->GetClass()->GetDefaultObject()); }
    void editRow() override {}
    bool updateRow() override { return true; }
    bool deleteRow() override { return true; }
    void cancelRowUpdate() override {}
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (objmodel::IsCursorKey(key)) {
            out = binding::Reference<binding::XInterface>(static_cast<objmodel::XCursor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

private:
    TwObject::Ptr item_;
    binding::Reference<binding::XPropertyAccessor> row_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    TwVCalendar calendar;
    if (!calendar.ParseMemory(data, static_cast<uint32_t>(size))) return 0;
    // A small budget keeps each run short; the cap itself is what runs.
    calendar.ExpansionLimit = kExpansionLimit;
    const tools::Ref<OneRow> events = tools::Make<OneRow>(TwEvent::Class());
    const tools::Ref<OneRow> tasks = tools::Make<OneRow>(TwTask::Class());
    try {
        calendar.ImportEvents(binding::Reference<objmodel::XCursor>(events.get()));
        calendar.ImportTasks(binding::Reference<objmodel::XCursor>(tasks.get()));
    } catch (const binding::InvalidValueException&) {
        // Another version, or the expansion steps ran out: a refusal.
    }
    return 0;
}
