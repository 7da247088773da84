/*
 * Reads user and resource records from the resources container along two routes.
 * CountAdministrators, IsLoginUnique and GetResourceByUid build a filter with AddTerm, open a
 * ResourceView on it and examine the items found; GetUserCategories and QueryResources send one
 * direct query for the properties they name. ResourceView ties the client data view to a scope, so
 * items taken from it must be used or copied before the function returns.
 */
#include "client/session/TwResourceRecords.h"

#include <memory>
#include <string>

#include "client/session/TwClientDataView.h"
#include "client/session/TwContainerUpdates.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/ref.h"

using binding::UString;

namespace {

constexpr uint16_t kEqual = 2;
constexpr const char16_t* kPasswordName = u"Password";

// Every property name of cls but the password: a stored password is a
// secret the client never needs, so it is not asked for.
TwPropertyNameList NamesOf(const TwObjectClass* cls) {
    TwPropertyNameList names;
    cls->GetPropertyNames(names);
    // Goes from the end because Remove shifts the names behind the removed one.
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

// A bare u"..." literal passed as the value would land in this overload, since a pointer converts
// to bool ahead of any conversion to UString. Wrap text in UString before passing it.
void AddTerm(TwPropertySetQuery& filter, const char16_t* name, bool flag) {
    TwValueHolder value;
    InsertBool(value, flag);
    AddTerm(filter, name, value);
}

void ReadResources(LocalDataView& view, const TwPropertySetQuery& filter, const TwPropertyNameList& names,
                   TwPropertySetUpdateList& out) {
    view.query(out, UString(kResourcesContainerPath), UString(), filter, names);
}

// A client data view over the resources, filtered by terms, read at once.
// Closed on every path; a missing container reads as no items.
class ResourceView {
public:
    ResourceView(LocalDataView& view, TwObjectClass* cls, const TwPropertySetQuery& filter)
        : view_(tools::Make<TwClientDataView>(binding::Reference<XRemoteScheduleDataView>(&view),
                                              UString(kResourcesContainerPath), UString(), cls, NamesOf(cls))) {
        // The terms go in before Read() refreshes the view, so that the refresh already applies
        // them.
        for (uint16_t i = 0; i < filter.Query.Count(); ++i) {
            const TwPropertyQuery& term = *filter.Query.At(i);
            view_->AddFilter(term.PropertyName, term.Operator, term.Value);
        }
    }
    // An exception leaving a destructor would end the program, so one raised by Close() stops
    // here.
    ~ResourceView() {
        try {
            view_->Close();
        } catch (const binding::Exception&) {
            // Nothing was opened: a synchronous view holds no query.
        }
    }
    // A copy would share the view and close it a second time.
    ResourceView(const ResourceView&) = delete;
    ResourceView& operator=(const ResourceView&) = delete;

    // The returned view belongs to this object; neither it nor its items may be used after the
    // ResourceView is gone.
    TwClientDataView& Read() {
        view_->Refresh(true);
        return *view_;
    }

private:
    binding::Reference<TwClientDataView> view_;
};

// The item's Uid, else its key.
UString UidOf(const TwClientDataView& view, uint16_t index) {
    const auto* record = dynamic_cast<const TwResource*>(view.GetItem(index));
    // The key also stands in when the item is not a TwResource at all, as the cast then gives
    // null.
    if (record != nullptr && !record->Uid.IsEmpty()) return record->Uid;
    return view.GetKey(index);
}

}  // namespace

bool IsBuiltInAccount(const UString& uid) {
    return uid.IsEmpty() || uid == UString(TwScheduleServer::kInteroperabilityUid);
}

uint16_t CountAdministrators(LocalDataView& view) {
    TwPropertySetQuery filter;
    AddTerm(filter, u"IsAdministrator", true);
    AddTerm(filter, u"IsScheduleableResource", true);
    ResourceView resources(view, GetTwResourceClass(), filter);
    const TwClientDataView& found = resources.Read();
    // The server's built-in accounts (no Uid; the interoperability account)
    // are never administrators to it: counted, one of them holding the flag
    // would hide that a user is the last administrator.
    uint16_t count = 0;
    for (uint16_t i = 0; i < found.GetItemCount(); ++i) {
        // Because UidOf falls back to the key, this is empty only when the item has neither Uid
        // nor key. Of three records found, one of them the interoperability account, two are
        // counted.
        const UString uid = UidOf(found, i);
        if (!IsBuiltInAccount(uid)) ++count;
    }
    return count;
}

// The resource's own stored record does not count against it. If "ann" is held by Uid 7, the
// answer is true for the resource 7 and false for any other, including a new one whose Uid is
// still empty. A login nobody has leaves the loop without a pass and is unique.
bool IsLoginUnique(LocalDataView& view, const TwResource& resource) {
    TwPropertySetQuery filter;
    AddTerm(filter, u"Login", resource.Login);
    ResourceView resources(view, GetTwResourceClass(), filter);
    const TwClientDataView& found = resources.Read();
    for (uint16_t i = found.GetItemCount(); i-- > 0;) {
        if (UidOf(found, i) != resource.Uid) return false;
    }
    return true;
}

bool GetResourceByUid(LocalDataView& view, const UString& uid, TwClientResource& out) {
    TwPropertySetQuery filter;
    AddTerm(filter, item_names::kUid, uid);
    ResourceView resources(view, GetTwClientResourceClass(), filter);
    const TwClientDataView& found = resources.Read();
    // Null both when nothing was found and when the item is of another class; either way out has
    // not been touched yet.
    const auto* first = found.GetItemCount() > 0 ? dynamic_cast<const TwClientResource*>(found.GetItem(0)) : nullptr;
    if (first == nullptr) return false;
    // The found item is const and belongs to the view, so a copy is made in which a missing Uid
    // can be filled in from the key. out is assigned last, from the completed copy.
    TwClientResource record;
    record.AssignMembers(*first);
    if (record.Uid.IsEmpty()) record.Uid = found.GetKey(0);
    out.AssignMembers(record);
    return true;
}

void GetUserCategories(LocalDataView& view, TwValueList& out, const UString& uid) {
    // Collected apart from out, so an exception from the query leaves the caller's list as it was.
    TwValueList result(GetUStringType());
    const std::shared_ptr<const TwResource> user = view.GetUser();
    // The logged-in user's record is already at hand; the shared pointer keeps it alive while its
    // categories are copied. Without a logged-in user, or for another uid, the container is
    // queried.
    if (user && user->Uid == uid) {
        result.Assign(user->Categories);
    } else {
        TwPropertySetQuery filter;
        AddTerm(filter, item_names::kUid, uid);
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Categories");
        TwPropertySetUpdateList found;
        ReadResources(view, filter, names, found);
        if (found.Count() > 0) {
            const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Categories"));
            // Guards the cast below: a value that is not a sequence of UString leaves the result
            // empty.
            if (held != nullptr && held->GetType() == GetSequenceType(GetUStringType())) {
                result.Assign(*static_cast<const TwValueList*>(held->GetValue()));
            }
        }
    }
    out.Assign(result);
}

// Lets callers tell "no such record" (true, found empty) from "no answer" (false). Only
// binding::Exception is handled; other exceptions pass through.
bool QueryResources(XRemoteScheduleDataView& view, const char16_t* term, const TwValueHolder& value,
                    std::initializer_list<const char16_t*> names, TwPropertySetUpdateList& found,
                    std::string_view component, std::string_view what, tools::DiagnosticLevel level) {
    TwPropertySetQuery filter;
    AddTerm(filter, term, value);
    TwPropertyNameList read;
    for (const char16_t* name : names) read.Append()->PropertyName = UString(name);
    try {
        view.query(found, UString(kResourcesContainerPath), UString(), filter, read);
    } catch (const binding::Exception& e) {
        // Drops whatever the query had added before it failed, so no partial result is taken for a
        // full one.
        found.Clear();
        tools::Diagnose(level, component, std::string(what) + ": " + binding::Narrow(e.Message()));
        return false;
    }
    return true;
}
