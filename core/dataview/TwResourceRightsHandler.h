// The rights of one viewer on the server's users and resources. An
// administrator reads and writes every record; anyone else reads the public
// part of other records (login, name, e-mail, ...) and writes only his own,
// without his administrator flags or his uid. Nobody reads a password: the
// record's own user and administrators read stars in its place, and those
// stars written back change nothing.
//
// Rules kept here for every writer: a login stays unique among the live
// records, and the last administrator neither loses his flags nor is
// removed. The built-in anonymous and interoperability accounts do not
// count as administrators for that rule: no person administers the users
// through them. The anonymous record keeps IsAdministrator and
// MayRemoveForeignItems: the local calendar acts as that user.
#pragma once

#include <cstdint>

#include "core/dataview/TwUserRightsHandler.h"

struct TwResource;

class TwResourceRightsHandler final : public TwUserRightsHandler {
public:
    TwResourceRightsHandler(TwStoredContainer* resources, const binding::UString& viewerUid);
    ~TwResourceRightsHandler() override;

    // 0x133 on his own record and for administrators, 0x30 otherwise.
    uint16_t GetAccessMode(TwObject* object) override;
    // Refuses an insert whose login another record holds; an update drops it.
    [[nodiscard]] bool CheckUpdate(TwObject* object, TwPropertyValueList& values, uint16_t flags) override;
    void FilterValues(TwObject* object, TwPropertyValueList& values) override;
    bool MayInsert() override;
    bool MayRemove(TwObject* object) override;

private:
    // A live record other than record holding that login.
    bool LoginTaken(const binding::UString& login, const TwResource* record) const;
    // A live administrator other than record (built-in accounts aside).
    bool OtherAdministratorExists(const TwResource* record) const;
};
