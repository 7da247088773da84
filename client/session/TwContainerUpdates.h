// Writers of a server's containers: each sends one change record through a
// local data view's updateContainer and returns after the server's answer.
// The view's recovery applies: a change that could not be stored raises
// (TwCantConnectException, ContainerNotExistsException, or the server's
// AccessDeniedException); nothing is kept after the call.
#pragma once

#include <initializer_list>

#include "core/values/ItemPropertyNames.h"
#include "client/session/LocalDataView.h"
#include "core/values/TwObject.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

// The container of users and resources the resource writers address.
inline constexpr const char16_t* kResourcesContainerPath = item_names::kResourcesContainer;

void RemoveContainerItem(LocalDataView& view, const binding::UString& path, const binding::UString& uid,
                         const binding::UString& objectUid);
// Inserts a new object from object's values: all of them, or those named.
// The record gets a unique Uid before it is sent, so a repeat after a lost
// reply changes the same object.
void InsertContainerItem(LocalDataView& view, const binding::UString& path, const binding::UString& uid,
                         const TwObject& object, std::initializer_list<const char16_t*> names = {});
// Sets object's values (all, or those named) on the object objectUid.
void UpdateContainerItem(LocalDataView& view, const binding::UString& path, const binding::UString& uid,
                         const binding::UString& objectUid, const TwObject& object,
                         std::initializer_list<const char16_t*> names = {});
// designates: []UString of user uids.
void SetResourceDesignates(LocalDataView& view, const TwValueList& designates, const binding::UString& resourceUid);
// modifiers: a list of TwTimeModifier.
void SetResourceTimeModifiers(LocalDataView& view, const TwValueList& modifiers, const binding::UString& resourceUid);
// categories: []UString.
void SetResourceCategories(LocalDataView& view, const TwValueList& categories, const binding::UString& resourceUid);
