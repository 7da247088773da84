// A user of a schedule server (form 344): the account, categories, work
// time, designates, defaults for new items and the read-access flag, read
// from and written to the server's "Rights.Resources", and whether the
// user's reminders ring on this client ("!ShowAlarms", kept in the server's
// configured record).
//
// What the dialog offers follows the record's access mode and the rights of
// the logged-in user; the server decides what an update may change. Without
// a data view, or when the user's record cannot be read, nothing is shown:
// the dialog says so and OK ends it like Cancel, writing nothing.
#pragma once

#include <cstdint>

#include "client/explorer/TwCategoriesBlock.h"
#include "client/explorer/TwDefaultReminderBlock.h"
#include "client/explorer/TwDesignatesBlock.h"
#include "client/explorer/TwExplorerPropertyDialog.h"
#include "client/explorer/TwUserAccountBlock.h"
#include "client/explorer/TwWorkTimeBlock.h"
#include "client/session/LocalDataView.h"
#include "core/items/TwClientResource.h"
#include "platform/binding/ustring.h"
#include "platform/gui/check_box.h"

struct TwCalendarServerPath;

class TwUserPropertyDialog : public TwExplorerPropertyDialog {
public:
    static constexpr uint16_t kForm = 344;
    static constexpr uint16_t kImage = 116;
    static constexpr uint16_t kTypeText = 705;
    static constexpr uint16_t kContentText = 706;
    static constexpr uint16_t kNewTitleText = 707;
    static constexpr uint16_t kLoginTakenText = 717;
    // Ours: the record cannot be shown; the server refused the change.
    static constexpr uint16_t kNoRecordText = 4050;
    static constexpr uint16_t kUpdateRefusedText = 4051;
    // (AccessMode & mask) == mask: the record may be changed; its values
    // are shown.
    static constexpr uint16_t kMayChange = 0x03;
    static constexpr uint16_t kMayView = 0x30;

    // A new user, made from a copy of record; titled 707.
    TwUserPropertyDialog(const gui::Window& parent, TwCalendarServerPath& serverPath, const TwResource& record);
    // The existing user uid, renamed through node.
    TwUserPropertyDialog(const gui::Window& parent, TwCalendarServerPath& serverPath, const binding::UString& uid,
                         TwGeneralPropertiesBlock::NodeRef node);

    void LoadValues() override;
    // An existing user's changed values go to the server in one update; the
    // "!ShowAlarms" choice goes into the server path.
    void StoreValues() override;
    // OK refuses an empty name (516, focus "!Name") and a login another
    // resource has (717, focus "!Login"); both may show. Without a record
    // shown OK ends with 0.
    void HandleControl(const binding::UString& name) override;

    // Binds the blocks; readOnly disables every editing control but
    // "!ShowAlarms".
    void SetUpPages(bool readOnly);
    void LoadPages(const TwResource& record);
    // The dialog's values into record; both rights flags are written from
    // their boxes, shown or not.
    void CollectValues(TwResource& record);
    // True without a data view; else whether no other resource has the
    // login entered.
    bool CheckLogin();
    bool IsShowAlarmsChecked() const;

    // Replaces the data view the session gave (tests give a recording one).
    void SetDataView(const LocalDataViewRef& dataView) { dataView_ = dataView; }
    const LocalDataViewRef& GetDataView() const { return dataView_; }
    bool IsNewUser() const { return newUser_; }
    // Whether the blocks were bound (a record is shown).
    bool IsBound() const { return bound_; }
    const TwClientResource& GetRecord() const { return record_; }
    TwUserAccountBlock& GetAccountBlock() { return account_; }
    TwDesignatesBlock& GetDesignatesBlock() { return designates_; }
    gui::CheckBox GetShowAlarms() const { return showAlarms_; }
    gui::CheckBox GetReadAccess() const { return readAccess_; }

private:
    FmxControl* Page();
    void StoreShowAlarms();

    bool newUser_;
    bool bound_ = false;
    TwUserAccountBlock account_;
    TwCategoriesBlock categories_;
    TwWorkTimeBlock workTime_;
    TwDesignatesBlock designates_;
    gui::CheckBox showAlarms_;
    TwDefaultReminderBlock reminder_;
    gui::CheckBox readAccess_;
    LocalDataViewRef dataView_;
    TwCalendarServerPath& serverPath_;
    binding::UString editedUid_;
    TwClientResource record_;
};
