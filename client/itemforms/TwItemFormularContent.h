// The base of the item form contents: the item object the controls edit,
// the controls built from the content's form resource once the first
// version of an item arrives (and reused for every later one), and the
// binding of each control to the property path its name gives up to the
// first ":" ("StartDate:Time" edits "StartDate"); names that are empty or
// begin with "!" are handled by code, not bound.
//
// Storing: when a control inside the content window loses the focus, its
// value goes into the item object and the form stores the differences; when
// the focus left the content window altogether, the pages are stored first.
// A failed store is shown by the form and the item object keeps the edit,
// so the next store sends it again. GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxControlHandler.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/FmxValueBinding.h"
#include "client/itemforms/TwFormularContent.h"
#include "core/values/TwObject.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class FmxControl;

class TwItemFormularContent : public TwFormularContent, public FmxControlHandler, public FmxValueBinding {
public:
    // The content window's style.
    static constexpr uint32_t kWindowStyle = 2;

    TwItemFormularContent(TwFormular& form, UString typeName);
    // Ignores control notices from now on and lets go of the controls, the
    // window and the item object.
    ~TwItemFormularContent() override;

    void Initialize() override;
    // With controls: the pages, then the form's store. The item object is
    // forgotten in every case; a failing store throws after that.
    void Commit() override;
    // The pages, as before a store.
    void TakeEdits() override { StorePages(); }
    TwObject* GetItem() override;
    // Builds the controls for the first version (isNew), then loads them.
    void ItemChanged(const TwPropertyNameList& names, bool isNew) override;
    gui::Window GetWindow() const override { return window_; }
    // The form's preferred height.
    int32_t GetShownPageHeight() override;

    // A bound control's value goes into the item object.
    virtual void ControlChanged(FmxControl& control);
    // Every bound control from the item object.
    virtual void LoadPages(const TwPropertyNameList& names, bool full);
    // The control that has the focus, when it is inside the content window.
    virtual void StorePages();

    void HandleControl(const UString& name) override;
    // Read and write the item object at the path the control name gives.
    void GetValue(const UString& path, TwValueHolder& value) override;
    void SetValue(const UString& path, const TwValueHolder& value) override;

    FmxControlList& GetControlList() { return list_; }
    FmxCellControl* GetTopControl() const { return top_.get(); }
    // The control of that name, or null.
    FmxControl* FindControl(const UString& name) const { return list_.Find(name, nullptr); }
    bool IsClosing() const { return closing_; }
    // The property path a control name binds to; empty for names handled by code.
    static UString BoundPath(const UString& name);

protected:
    virtual TwObject::Ptr CreateItem() const = 0;
    // The form resource of the top control.
    virtual uint16_t GetFormId() const = 0;
    // Hands generic controls their window creators, before the windows are made.
    virtual void InstallControlCreators() {}
    // The focus left a control of the content window (source).
    void FocusLeft(const gui::Window& source);
    // Subclass destructors call it first: control notices are ignored from then on.
    void BeginClosing() { closing_ = true; }

private:
    class WindowHandler final : public gui::WindowHandler {
    public:
        explicit WindowHandler(TwItemFormularContent& owner) : owner_(owner) {}
        void OnResize() override;
        bool OnEvent(const gui::Event& event) override;

    private:
        TwItemFormularContent& owner_;
    };

    void CreateTopControl();

    FmxControlList list_;
    std::unique_ptr<FmxCellControl> top_;
    gui::Window window_;
    WindowHandler handler_{*this};
    TwObject::Ptr item_;
    bool closing_ = false;
};
