/*
 * Presents two template lists, the environment's and then the configuration's, as one sequence.
 * First and Next set a position made of inFirstList_, index_ and list_, and Settle carries it from
 * one list to the other; the searches are walks built on them. That position is shared state: a
 * search leaves it on its hit, which is then what Current and RemoveCurrent work on.
 */
#include "client/frame/TwOptionTemplateIterator.h"

#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwNamedOptions.h"
#include "client/options/TwOptions.h"
#include "core/values/TwValueList.h"

using binding::UString;

namespace {

constexpr char16_t kListSuffix[] = u"OptionsTemplates";

}  // namespace

TwOptionTemplateIterator::TwOptionTemplateIterator(TwEnvironmentOptions* environment, TwOptions* configuration,
                                                   const UString& kind)
    : listName_(kind + kListSuffix), environment_(environment), configuration_(configuration) {
    // ListOf reads listName_ and both owners, so it runs after the initialisers. Settle is not
    // called here: with an empty environment list Current answers null until First or Next.
    list_ = ListOf(true);
}

TwOptionTemplateIterator::TwOptionTemplateIterator(TwRunningOptionsState& state, const UString& kind)
    : TwOptionTemplateIterator(&state.GetEnvironment(), &TwRunningOptionsState::GetGlobalOptions(), kind) {}

TwValueList* TwOptionTemplateIterator::ListOf(bool environment) const {
    TwTemplates* templates = environment ? (environment_ != nullptr ? &environment_->Templates : nullptr)
                                         : (configuration_ != nullptr ? &configuration_->Templates : nullptr);
    // Every member whose name ends in "OptionsTemplates" is a list.
    return templates != nullptr ? static_cast<TwValueList*>(templates->GetMemberPointer(listName_)) : nullptr;
}

// The loop runs at most twice, as inFirstList_ goes false on the way round. With two environment
// templates, Next from index 1 gives 2, which is past the end, so the position becomes index 0 of
// the configuration's list.
TwNamedOptions* TwOptionTemplateIterator::Settle() {
    for (;;) {
        if (list_ != nullptr && index_ < list_->Count()) return Current();
        if (!inFirstList_) return nullptr;
        inFirstList_ = false;
        index_ = 0;
        list_ = ListOf(false);
    }
}

TwNamedOptions* TwOptionTemplateIterator::First() {
    inFirstList_ = true;
    index_ = 0;
    list_ = ListOf(true);
    return Settle();
}

TwNamedOptions* TwOptionTemplateIterator::Next() {
    // At the end the position stays: a 16-bit index must not wrap to 0.
    if (list_ != nullptr && index_ < list_->Count()) ++index_;
    return Settle();
}

TwNamedOptions* TwOptionTemplateIterator::Current() const {
    if (list_ == nullptr || index_ >= list_->Count()) return nullptr;
    // Template lists hold TwNamedOptions subclasses only.
    return static_cast<TwNamedOptions*>(static_cast<TwObject*>(list_->GetObject(index_)));
}

TwNamedOptions* TwOptionTemplateIterator::Find(const UString& uid) {
    for (TwNamedOptions* t = First(); t != nullptr; t = Next()) {
        if (t->Uid == uid) return t;
    }
    return nullptr;
}

TwNamedOptions* TwOptionTemplateIterator::FindByName(const UString& name) {
    for (TwNamedOptions* t = First(); t != nullptr; t = Next()) {
        if (t->Name == name) return t;
    }
    return nullptr;
}

TwNamedOptions* TwOptionTemplateIterator::AppendTemplate(bool toEnvironment) {
    TwValueList* list = ListOf(toEnvironment);
    if (list == nullptr) return nullptr;
    void* made = list->InsertDefault(list->Count());
    // The void pointer is taken as a TwObject first, so that the downcast can adjust the address.
    return made != nullptr ? static_cast<TwNamedOptions*>(static_cast<TwObject*>(made)) : nullptr;
}

// The index stays, so a loop that deletes goes on with Current; Next would skip one. Once the
// environment's last entry is gone, Current answers null and Next moves on to the configuration.
void TwOptionTemplateIterator::RemoveCurrent() {
    if (list_ != nullptr && index_ < list_->Count()) list_->Remove(index_);
}

TwNamedOptions* FindTemplate(TwRunningOptionsState& state, const UString& kind, const UString& uid) {
    return TwOptionTemplateIterator(state, kind).Find(uid);
}
