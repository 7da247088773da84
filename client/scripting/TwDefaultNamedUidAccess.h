// The environments as macros see them: a named-uid list whose entries are
// new UI configurations made from the stored environments (each lookup a
// fresh, independent record; changes to it do not reach the configuration),
// and the uid of the default environment.
#pragma once

#include "client/scripting/TwNamedUidAccess.h"
#include "platform/objmodel/uid_lookup.h"

class TwDefaultNamedUidAccess final : public TwNamedUidAccess, public objmodel::XDefaultUid {
public:
    // Over the list of TwEnvironmentOptions, by "Name" and "Uid".
    explicit TwDefaultNamedUidAccess(TwValueList* list);

    // "TwNamedUidAccess" under the base record, with XDefaultUid.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // The configuration's DefaultEnvironmentUid as it is now.
    void getDefaultUid(binding::UString& out) override;

private:
    ~TwDefaultNamedUidAccess() override = default;

    binding::Any makeEntry(TwObject& element) override;
};
