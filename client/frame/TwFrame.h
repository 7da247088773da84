// A frame of a schedule window: the root frame of a top window or a named
// child area inside it. A frame shows at most one component, made from a
// component URL through the registry; it is a dispatcher and a provider, and
// its chain holds, from the bottom, its online dispatcher, the frame itself,
// what its component pushed, then the chains of its active child and of its
// transient active child, so commands reach whatever has the focus. While
// neither child is active the chain asks the default child's chain first,
// where the focus will go: a view's commands reach the window's bars before
// anything had the focus. Frames also carry the filter and search conditions
// of their components' client data views, find option sets for them, and
// open components now or after a delay.
//
// Invariants: the chain never drops below its construction length (2); a
// child's chain stands on its parent's chain only while the child is the
// active or transient active child, above the length saved for it. Every
// live frame is in the process-wide list, in creation order. GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwDispatchChain.h"
#include "client/frame/TwFrameComponent.h"
#include "client/frame/TwFrameData.h"
#include "client/frame/TwSelfLink.h"
#include "client/frame/TwStatusUpdateRequester.h"
#include "client/session/LocalDataView.h"
#include "core/values/TwPropertyQuery.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/gui/event.h"
#include "platform/gui/window.h"

class TwClientDataView;
class XRemoteScheduleDataView;
class TwRunningOptionsState;
struct TwEnvironmentOptions;
class TwObject;
struct TwFilterOptions;

namespace tools {
class Stream;
}

class TwFrame : public TwCommandDispatcher, public TwStatusUpdateRequester {
public:
    using UString = binding::UString;
    using SelfLink = TwSelfLink<TwFrame>;

    // Where FindOptions looks in each frame.
    enum class OptionSlot : uint8_t { kHolder, kFilter, kSearch };

    // FindFrame flags: the ancestors' children too; children recursively.
    static constexpr uint32_t kFindInAncestors = 1;
    static constexpr uint32_t kFindInChildren = 2;
    static constexpr uint32_t kOpenDelay = 500;  // milliseconds

    static constexpr const char16_t* kOpen = u".rox:tw/open";
    static constexpr const char16_t* kImport = u".rox:tw/import";
    static constexpr const char16_t* kTitle = u".rox:Title";
    static constexpr const char16_t* kTemplatesPrefix = u".rox:tw/templates/";
    static constexpr const char16_t* kConfigureHandheld = u".rox:tw/configurehandheld";
    static constexpr const char16_t* kFormular = u".component:tw/formular";
    static constexpr const char16_t* kMainFrame = u"mainframe";
    static constexpr const char16_t* kBeamer = u"beamer";
    // The conduit library whose presence offers the handheld settings.
    static constexpr const char* kConduitModule = "hhk517tx";
    // Messages of failures the user must see.
    static constexpr uint16_t kImportOpenFailed = 3640;
    static constexpr uint16_t kImportStopped = 3652;
    static constexpr uint16_t kImportNoCalendar = 3956;
    static constexpr uint16_t kHandheldSaveFailed = 3642;

    // Deletes the component (also one that refuses to close) and leaves
    // the window's chains.
    ~TwFrame() override;
    TwFrame(const TwFrame&) = delete;
    TwFrame& operator=(const TwFrame&) = delete;

    // ---- dispatcher and provider ----
    // Import, template selection, handheld settings and component URLs.
    void Execute(const UString& url) override;
    // Enabled; ".rox:Title" carries the environment's name, a selected
    // template is checked.
    void GetState(TwCommandState& state) override;
    // The frame itself for the URLs it serves; null otherwise.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    // To the parent's requester; nothing in a frame without parent.
    void RequestStatusUpdate() override;

    // Focus events of the frame's window and of every window inside it
    // (the event's source) activate the children; never consumed.
    virtual bool Notify(const gui::Event& event);
    // Stores url as the current URL.
    virtual void URLChanged(const UString& previous, const UString& url);
    virtual bool IsTopLevel() const { return false; }
    // Shows component in the frame's window; null does nothing.
    virtual void SetComponent(std::unique_ptr<TwFrameComponent> component);
    // Opens url in the frame target names: now through the window provider,
    // or after kOpenDelay (a later delayed open replaces a pending one).
    virtual void OpenComponent(const UString& url, const UString& target, bool delayed);
    // Whether an open now in the frame target names would find a frame.
    virtual bool CanOpenComponent(const UString& target);
    // The window the component shows in.
    virtual gui::Window GetWindow() const = 0;

    // True when the frame is now empty; false when the component refused.
    bool CloseComponent();
    // Stops a pending delayed open.
    void CancelDelayedOpen();
    // The delayed open's timer; null before the first delayed open.
    gui::Timer* GetOpenTimer() const;

    // ---- the tree ----
    TwFrame* GetParent() const { return parent_; }
    TwFrame* GetRoot();
    // A child (last first) called name; with kFindInChildren their children
    // too; with kFindInAncestors the same from the parent on. A frame is
    // found by its own name only through its parent.
    TwFrame* FindFrame(const UString& name, uint32_t flags);
    const std::vector<TwFrame*>& GetChildren() const { return children_; }
    // Children are entered and removed by whoever creates them.
    void AppendChild(TwFrame* child);
    // Called before the child is deleted: it leaves the chain and the list.
    void RemoveChild(TwFrame* child);
    void SetDefaultChild(TwFrame* child) { defaultChild_ = child; }
    TwFrame* GetDefaultChild() const { return defaultChild_; }
    TwFrame* GetActiveChild() const { return activeChild_; }
    TwFrame* GetTransientActiveChild() const { return transientChild_; }
    uint16_t GetKindFlags() const { return data_->kindFlags; }
    void SetKindFlags(uint16_t flags) { data_->kindFlags = flags; }
    const UString& GetName() const { return name_; }
    const UString& GetCurrentURL() const { return currentURL_; }
    TwFrameComponent* GetComponent() const { return component_.get(); }

    // ---- chains and views ----
    TwDispatchChain& GetChain() { return chain_; }
    // The entry point for menus and for OpenComponent.
    TwDispatchProvider& GetWindowProvider() { return windowProvider_; }
    // Providers put here are reachable from the whole window.
    TwDispatchChain& GetSharedDispatchChain() { return data_->sharedChain; }
    // The root's window chain; null while the root has none.
    TwDispatchChain* GetWindowDispatchChain();
    const LocalDataViewRef& GetLocalDataView() const { return data_->dataView; }
    TwOnlineDispatcher& GetOnlineDispatcher() { return data_->online; }
    const tools::Ref<SelfLink>& GetSelfLink() const { return selfLink_; }
    TwFrameData& GetFrameData() { return *data_; }
    // The CalendarUid of the root's environment; empty without one.
    UString GetCalendarUid();
    // The root's environment as a macro sees it; null without one.
    binding::Reference<binding::XPropertyAccessor> GetCalendarDescriptor();
    // The window's running options: the root's; null without them.
    virtual TwRunningOptionsState* GetRunningOptionsState();

    // ---- conditions and options ----
    void SetOptionsPrefix(const UString& prefix);
    const UString& GetOptionsPrefix() const { return optionsPrefix_; }
    // The first object, from this frame to the root, whose slot is set and
    // holds path (the holder slot: the component's holder, then the frame's
    // style set); then the window's running options.
    TwObject* FindOptions(const UString& path, OptionSlot slot);
    // An object a component places for lookups; cleared before each new
    // component. Not owned.
    void SetOptionHolder(TwObject* holder) { optionHolder_ = holder; }
    TwObject* GetOptionHolder() const { return optionHolder_; }
    TwObject* GetStyleOptions() const { return styleOptions_; }
    // Not owned; a change re-applies the conditions (null is ignored).
    void SetFilterOptions(TwFilterOptions* options);
    void SetSearchOptions(TwFilterOptions* options);
    TwFilterOptions* GetFilterOptions() const { return filterOptions_; }
    TwFilterOptions* GetSearchOptions() const { return searchOptions_; }
    // The filter terms of every frame to the root; with search, this
    // frame's active search terms too.
    void GetFrameConditions(TwPropertyQueryList& terms, bool withSearch);
    // Gives view the conditions and keeps a weak reference to it.
    void ConnectDataView(TwClientDataView& view, bool withSearch);
    // Every connected view that still lives gets its conditions again,
    // then each child's; the dead leave the list.
    void ReapplyConditions();

    // Every live frame, in creation order.
    static const std::vector<TwFrame*>& GetFrames();

protected:
    // A frame under parent (null for a root) over dataView.
    TwFrame(TwFrame* parent, LocalDataViewRef dataView);
    // Under parent, over the parent's data view.
    explicit TwFrame(TwFrame& parent);

    void SetName(const UString& name) { name_ = name; }
    // Pushes a provider that stays for the frame's life: closing a
    // component never pops it.
    void PushFixed(TwDispatchProvider* provider);
    // The same, under everything on the chain: asked last. Only while no
    // child's chain stands on this one (a constructor).
    void PushFixedBottom(TwDispatchProvider* provider);
    // Deletes the component whatever it answers to QueryClose.
    void DestroyComponent();
    // The window's environment: the root's; null without one.
    virtual TwEnvironmentOptions* GetEnvironment();
    // Set by the root while it has a window chain.
    void SetWindowChain(TwDispatchChain* chain) { windowChain_ = chain; }

private:
    // The frame's chain: while no child is active, the default child's chain
    // first (under the transient child's, when one is active), then the
    // providers pushed. Until a child has had the focus the window's menus
    // and tool box would otherwise find none of its commands.
    class FrameChain final : public TwDispatchChain {
    public:
        explicit FrameChain(TwFrame& owner) : TwDispatchChain(&owner), owner_(owner) {}
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;

    private:
        TwFrame& owner_;
    };

    class WindowProvider final : public TwDispatchProvider {
    public:
        explicit WindowProvider(TwFrame& owner) : owner_(owner) {}
        void SetActive(bool active, bool forced) override;
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;

    private:
        TwFrame& owner_;
    };

    void PopTo(size_t length);
    void DelayedOpenFired();
    // Object text or, when the file opens with a vCalendar envelope, the
    // file's events and tasks; a box tells what was stored and left out.
    void RunImport();
    void ImportObjectText(tools::Stream& file, const binding::Reference<XRemoteScheduleDataView>& view);
    void ImportVCalendarFile(tools::Stream& file);
    void RunHandheldOptions();
    // True when the conduit library loads (it is released at once).
    static bool IsConduitAvailable();

    tools::Ref<SelfLink> selfLink_;
    std::vector<TwFrame*> children_;  // not owned
    TwFrame* parent_;
    UString name_;
    FrameChain chain_{*this};
    std::unique_ptr<TwFrameData> data_;
    std::unique_ptr<TwFrameComponent> component_;
    TwFrame* defaultChild_ = nullptr;
    TwFrame* activeChild_ = nullptr;
    TwFrame* transientChild_ = nullptr;
    size_t activeLength_ = 0;     // chain length before the active child's chain
    size_t transientLength_ = 0;  // and before the transient child's
    size_t constructionLength_ = 0;
    UString optionsPrefix_;
    TwObject* optionHolder_ = nullptr;
    TwObject* styleOptions_ = nullptr;
    TwFilterOptions* filterOptions_ = nullptr;
    TwFilterOptions* searchOptions_ = nullptr;
    WindowProvider windowProvider_{*this};
    UString currentURL_;
    TwDispatchChain* windowChain_ = nullptr;  // the root's, while it has one
};
