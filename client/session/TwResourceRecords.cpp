#include "client/session/TwResourceRecords.h"

#include <memory>

#include "client/session/TwContainerUpdates.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"

using binding::UString;

namespace {

constexpr uint16_t kEqual = 2;
constexpr const char16_t* kPasswordName = u"Password";

// Every property name of cls but the password.
TwPropertyNameList NamesOf(const TwObjectClass* cls) {
    TwPropertyNameList names;
    cls->GetPropertyNames(names);
    for (uint16_t i = names.Count(); i-- > 0;) {
        if (names.At(i)->PropertyName == UString(kPasswordName)) names.Remove(i);
    }
    return names;
}

void AddTerm(TwPropertySetQuery& filter, const char16_t* name, const TwValueHolder& value) {
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = UString(name);
    term->Operator = kEqual;
    term->Value = value;
}

void AddTerm(TwPropertySetQuery& filter, const char16_t* name, const UString& text) {
    TwValueHolder value;
    InsertUString(value, text);
    AddTerm(filter, name, value);
}

void AddTerm(TwPropertySetQuery& filter, const char16_t* name, bool flag) {
    TwValueHolder value;
    InsertBool(value, flag);
    AddTerm(filter, name, value);
}

void ReadResources(LocalDataView& view, const TwPropertySetQuery& filter, const TwPropertyNameList& names,
                   TwPropertySetUpdateList& out) {
    view.query(out, UString(kResourcesContainerPath), UString(), filter, names);
}

// The record's own Uid, else its "Uid" value.
UString UidOf(const TwPropertySetUpdate& record) {
    if (!record.Uid.IsEmpty()) return record.Uid;
    UString uid;
    if (const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(u"Uid"))) ExtractUString(*held, uid);
    return uid;
}

}  // namespace

uint16_t CountAdministrators(LocalDataView& view) {
    TwPropertySetQuery filter;
    AddTerm(filter, u"IsAdministrator", true);
    AddTerm(filter, u"IsScheduleableResource", true);
    TwPropertySetUpdateList found;
    ReadResources(view, filter, NamesOf(GetTwResourceClass()), found);
    return found.Count();
}

bool IsLoginUnique(LocalDataView& view, const TwResource& resource) {
    TwPropertySetQuery filter;
    AddTerm(filter, u"Login", resource.Login);
    TwPropertySetUpdateList found;
    ReadResources(view, filter, NamesOf(GetTwResourceClass()), found);
    for (uint16_t i = found.Count(); i-- > 0;) {
        if (UidOf(*found.At(i)) != resource.Uid) return false;
    }
    return true;
}

bool GetResourceByUid(LocalDataView& view, const UString& uid, TwClientResource& out) {
    TwPropertySetQuery filter;
    AddTerm(filter, u"Uid", uid);
    TwPropertySetUpdateList found;
    ReadResources(view, filter, NamesOf(GetTwClientResourceClass()), found);
    if (found.Count() == 0) return false;
    TwPropertyValueList values = found.At(0)->Values;
    RemovePropertyValueByName(values, UString(kPasswordName));
    ResetPropertyValueHandles(values);
    ResolvePropertyValueHandles(GetTwClientResourceClass(), values);
    TwClientResource record;
    record.SetPropertyValues(values);
    if (record.Uid.IsEmpty()) record.Uid = UidOf(*found.At(0));
    out.AssignMembers(record);
    return true;
}

void GetUserCategories(LocalDataView& view, TwValueList& out, const UString& uid) {
    TwValueList result(GetUStringType());
    const std::shared_ptr<const TwResource> user = view.GetUser();
    if (user && user->Uid == uid) {
        result.Assign(user->Categories);
    } else {
        TwPropertySetQuery filter;
        AddTerm(filter, u"Uid", uid);
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Categories");
        TwPropertySetUpdateList found;
        ReadResources(view, filter, names, found);
        if (found.Count() > 0) {
            const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Categories"));
            if (held != nullptr && held->GetType() == GetSequenceType(GetUStringType())) {
                result.Assign(*static_cast<const TwValueList*>(held->GetValue()));
            }
        }
    }
    out.Assign(result);
}
