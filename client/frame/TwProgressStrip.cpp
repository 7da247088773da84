/*
 * Shows one text and bar for whichever indicator started last, and hides them when that one ends.
 * Each indicator passes its own address with a call, and the strip compares it with owner_, which
 * also serves as the shown flag. Start and End set owner_ and then run changed_; the window is
 * expected to read GetHeight and call Place, which is where the strip becomes visible.
 */
#include "client/frame/TwProgressStrip.h"

#include <algorithm>
#include <utility>

#include "platform/binding/remote_object.h"

namespace {

constexpr int32_t kMargin = 2;  // pixels around the text and the bar

// One indicator on a strip: its own identity is what owns the strip.
class StripIndicator final : public binding::RemoteObject, public desktop::XProgressIndicator {
public:
    explicit StripIndicator(std::weak_ptr<TwProgressStrip*> strip) : strip_(std::move(strip)) {}
    // Dropping the last reference to a running indicator hides the strip; one that lost the strip
    // to a later start changes nothing.
    ~StripIndicator() override { end(); }

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == desktop::ProgressIndicatorKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<desktop::XProgressIndicator*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    void start(const binding::UString& text, int32_t range) override {
        if (TwProgressStrip* strip = Strip()) strip->Start(this, text, range);
    }
    void setText(const binding::UString& text) override {
        if (TwProgressStrip* strip = Strip()) strip->SetText(this, text);
    }
    void setValue(int32_t value) override {
        if (TwProgressStrip* strip = Strip()) strip->SetValue(this, value);
    }
    void end() override {
        if (TwProgressStrip* strip = Strip()) strip->End(this);
    }

private:
    // Null once the strip is destroyed, as self_ goes with it. The lock ends on return and does
    // not keep the strip alive, so use the pointer at once, on the GUI thread.
    TwProgressStrip* Strip() const {
        const std::shared_ptr<TwProgressStrip*> strip = strip_.lock();
        return strip ? *strip : nullptr;
    }

    std::weak_ptr<TwProgressStrip*> strip_;
};

}  // namespace

TwProgressStrip::TwProgressStrip(const gui::Window& parent, std::function<void()> changed)
    : self_(std::make_shared<TwProgressStrip*>(this)),
      strip_(gui::Window::Create(gui::WindowKind::kChild, parent, gui::kStyleHidden)),
      text_(gui::Window::Create(gui::WindowKind::kFixedText, strip_, 0)),
      bar_(gui::ProgressBar::Create(strip_, 0)),
      changed_(std::move(changed)) {
    text_.Show();
    bar_.Show();
}

TwProgressStrip::~TwProgressStrip() { strip_.Destroy(); }

binding::Reference<desktop::XProgressIndicator> TwProgressStrip::CreateIndicator() {
    return binding::Reference<desktop::XProgressIndicator>(new StripIndicator(self_));
}

int32_t TwProgressStrip::GetHeight() const {
    return owner_ != nullptr ? bar_.GetPreferredHeight() + 2 * kMargin : 0;
}

void TwProgressStrip::Place(gui::Point pos, gui::Size size) {
    strip_.SetPosSize(pos.x, pos.y, size.width, size.height);
    // For 200 by 20 pixels the text spans x 4 to 96 and the bar x 100 to 196, both 16 high. The
    // floors of 1 keep tiny windows from giving zero or negative sizes. The text loses kMargin * 4
    // = 8 pixels of its half, the figure kStripTextMargins in the root frame relies on.
    const int32_t half = size.width / 2;
    const int32_t inner = std::max(size.height - 2 * kMargin, 1);
    text_.SetPosSize(kMargin * 2, kMargin, std::max(half - kMargin * 4, 1), inner);
    bar_.SetPosSize(half, kMargin, std::max(size.width - half - kMargin * 2, 1), inner);
    strip_.Show(owner_ != nullptr);
}

void TwProgressStrip::Start(const void* owner, const binding::UString& text, int32_t range) {
    // Taken before owner_ changes: a takeover from a running indicator leaves the height as it
    // was, so it needs no new layout.
    const bool shown = owner_ != nullptr;
    owner_ = owner;
    text_.SetText(binding::Narrow(text));
    bar_.SetRange(range);
    bar_.SetValue(0);
    if (!shown && changed_) changed_();
}

void TwProgressStrip::SetText(const void* owner, const binding::UString& text) {
    if (owner == owner_) text_.SetText(binding::Narrow(text));
}

void TwProgressStrip::SetValue(const void* owner, int32_t value) {
    if (owner == owner_) bar_.SetValue(value);
}

void TwProgressStrip::End(const void* owner) {
    // While the strip is idle owner_ is null, so a null owner would match it without the first
    // test.
    if (owner == nullptr || owner != owner_) return;
    // Cleared before changed_ runs, so a layout made there gets height 0.
    owner_ = nullptr;
    text_.SetText("");
    bar_.SetValue(0);
    strip_.Show(false);
    if (changed_) changed_();
}
