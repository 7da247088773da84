#include "client/frame/TwRunningOptionsState.h"

#include <algorithm>
#include <string>
#include <utility>

#include "client/frame/TwOptionTemplateIterator.h"
#include "client/frame/TwRunningOptionsListener.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwNamedOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwRunningOptions.h"
#include "client/options/TwTemplateBackup.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

namespace {

constexpr char16_t kOptionsSuffix[] = u"Options";

}  // namespace

TwRunningOptionsState::TwRunningOptionsState(std::shared_ptr<TwServerConnection> connection,
                                             TwEnvironmentOptions& environment)
    : environment_(&environment), connection_(std::move(connection)) {
    Load(environment.RunningOptions);
    environment_->AddListener(this);
}

TwRunningOptionsState::TwRunningOptionsState(std::shared_ptr<TwServerConnection> connection,
                                             std::unique_ptr<TwEnvironmentOptions> temporaryCopy)
    : TwRunningOptionsState(std::move(connection), *temporaryCopy) {
    temporary_ = std::move(temporaryCopy);
}

TwRunningOptionsState::~TwRunningOptionsState() {
    environment_->RemoveListener(this);
    // Listeners still here are told only that the state is gone: the views
    // that write into it have stored what they show before their window's
    // teardown (a listener told now could be half destroyed).
    for (TwRunningOptionsListener* listener : listeners_) listener->state_ = nullptr;
    listeners_.clear();
    Commit(false);
}

void TwRunningOptionsState::Load(TwRunningOptions& source) {
    if (current_) current_->AssignMembers(source);
    else current_ = std::make_unique<TwRunningOptions>(source);
    if (saved_) saved_->AssignMembers(source);
    else saved_ = std::make_unique<TwRunningOptions>(source);
    source_ = &source;
    LoadTemplateOptions();
}

UString TwRunningOptionsState::GetValueText(const UString& path) const {
    TwValueHolder value;
    current_->GetPropertyValueByPath(path, value);
    UString text;
    return ExtractUString(value, text) ? text : UString();
}

TwOptions& TwRunningOptionsState::GetGlobalOptions() {
    return TwClientSession::Get().GetOptions();
}

void TwRunningOptionsState::SetValue(const UString& path, const UString& text) {
    // Views keep what they show in the values while told of the change
    // coming: told after the load, they would write their old state over
    // the template just chosen or edited.
    changing_ = true;
    Tell(&TwRunningOptionsListener::OptionsChanging);
    TwValueHolder value;
    InsertUString(value, text);
    current_->SetPropertyValueByPath(path, value);
    LoadTemplateOptions();
    if (path.Find(UString(u"Filter")) >= 0 && text.IsEmpty()) {
        // No filter selected: no filter values either.
        if (TwObject* values = current_->GetSubObject(path + kOptionsSuffix)) {
            if (TwObject* defaults = values->GetClass()->GetDefaultObject()) values->AssignMembers(*defaults);
        }
    }
    Tell(&TwRunningOptionsListener::OptionsChanged);
    changing_ = false;
}

bool TwRunningOptionsState::Commit(bool forced) {
    if (!current_->Equals(*saved_)) source_->AssignMembers(*current_);
    Tell(&TwRunningOptionsListener::OptionsCommitting);
    for (const char16_t* kind : kKinds) WriteBackTemplate(kind, forced);
    TwOptions& configuration = GetGlobalOptions();
    // By name, so the configuration's record never takes the copy's flag.
    if (environment_->IsDefaultEnvironmentCopy()) configuration.DefaultEnvironment.AssignByName(*environment_);
    if (TwClientSession::Get().SaveOptions()) {
        saveFailed_ = false;
        return true;
    }
    tools::Diagnose(tools::DiagnosticLevel::kError, "frame", "the view settings of a window were not saved");
    if (!saveFailed_) {
        saveFailed_ = true;
        // Commits run from the destructor, focus changes and environment
        // notices: the box waits until they have unwound.
        PostMessageBox(gui::kMessageOk | gui::kMessageError, binding::Narrow(TwResId(kSaveFailedText).LoadUString()),
                       kSaveFailedText);
    }
    return false;
}

void TwRunningOptionsState::LoadTemplateOptions() {
    for (const char16_t* kind : kKinds) LoadTemplate(kind);
}

void TwRunningOptionsState::LoadTemplate(const UString& kind) {
    if (!backup_) backup_ = std::make_unique<TwTemplateBackup>();
    const UString uid = GetValueText(kind);
    if (uid.IsEmpty()) return;
    const TwNamedOptions* found = FindTemplate(*this, kind, uid);
    if (found == nullptr) return;  // a lost template leaves the values as they are
    const UString member = kind + kOptionsSuffix;
    if (TwObject* values = current_->GetSubObject(member)) values->AssignMembers(*found);
    if (TwObject* kept = backup_->GetSubObject(member)) kept->AssignMembers(*found);
}

void TwRunningOptionsState::WriteBackTemplate(const UString& kind, bool forced) {
    if (!backup_) return;
    const UString member = kind + kOptionsSuffix;
    const TwObject* values = current_->GetSubObject(member);
    const TwObject* kept = backup_->GetSubObject(member);
    if (values == nullptr || kept == nullptr || (!forced && values->Equals(*kept))) return;
    if (TwNamedOptions* selected = FindTemplate(*this, kind, GetValueText(kind))) selected->AssignMembers(*values);
}

void TwRunningOptionsState::Reload() {
    Tell(&TwRunningOptionsListener::OptionsChanging);
    Load(environment_->RunningOptions);
    Tell(&TwRunningOptionsListener::OptionsChanged);
}

void TwRunningOptionsState::SwitchEnvironment(const UString& text) {
    if (environment_->Name == text) return;
    TwEnvironmentOptions* next = GetGlobalOptions().FindEnvironment(text);
    if (next == nullptr) return;
    Commit(false);
    // The old environment must not call this state any more, and a
    // temporary copy goes once it has been committed.
    environment_->RemoveListener(this);
    const std::unique_ptr<TwEnvironmentOptions> old = std::move(temporary_);
    environment_ = next;
    environment_->AddListener(this);
    // The templates a selection names are the new environment's.
    Load(next->RunningOptions);
    changing_ = true;
    Tell(&TwRunningOptionsListener::OptionsChanged);
    changing_ = false;
}

void TwRunningOptionsState::SaveEnvironmentAs(const UString& text) {
    Tell(&TwRunningOptionsListener::OptionsCommitting);
    TwOptions& configuration = GetGlobalOptions();
    TwEnvironmentOptions* target = configuration.FindEnvironment(text);
    if (target == nullptr) target = configuration.Environments.Append();
    if (target == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "frame", "no room for another environment");
        PostMessageBox(gui::kMessageOk | gui::kMessageError, binding::Narrow(TwResId(kNoRoomText).LoadUString()),
                       kNoRoomText);
        return;
    }
    const UString uid = target->Uid;
    target->AssignByName(*environment_);
    // The entry keeps its own Uid: two environments never share one.
    target->Uid = uid;
    target->Name = text;
}

void TwRunningOptionsState::AddListener(TwRunningOptionsListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void TwRunningOptionsState::RemoveListener(TwRunningOptionsListener* listener) {
    std::erase(listeners_, listener);
}

void TwRunningOptionsState::Tell(void (TwRunningOptionsListener::*call)()) {
    // A listener may come or go while told; only those still here are told.
    const std::vector<TwRunningOptionsListener*> snapshot = listeners_;
    for (TwRunningOptionsListener* listener : snapshot) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) (listener->*call)();
    }
}

void TwRunningOptionsState::EnvironmentChanging() {
    Commit(false);
}

void TwRunningOptionsState::EnvironmentChanged() {
    Reload();
}
