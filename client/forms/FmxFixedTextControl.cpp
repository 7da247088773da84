/*
 * Shows label text and works out how much room it needs. Text from the record goes into the window
 * when it is made; SetValue later changes the window's text only, so measuring prefers the
 * window's text and font once there is one. A multi-line label's height depends on the width it
 * was given, so width must be laid out before height. CountLines does the wrapping arithmetic for
 * that height.
 */
#include "client/forms/FmxFixedTextControl.h"

#include "client/forms/FmxRecordReader.h"

namespace {

constexpr uint32_t kStyle = 0x80000000;
constexpr uint32_t kMultiLineStyle = 0x81000000;
constexpr uint16_t kPlainWeight = 5;

// One hidden window without a parent, kept for the life of the process:
// labels are measured on it with their own window's font.
gui::Window MeasuringWindow() {
    static gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), kStyle);
    return window;
}

}  // namespace

FmxFixedTextControl::FmxFixedTextControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                         const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kDefaultType) {
    SetWantsHelpId(false);
    if (!readNow) return;
    ReadRecord([this](FmxRecordReader& r) {
        ReadControlPart(r);
        const uint16_t flags = r.Flags();
        if (flags & 0x0001) text_ = r.Text();
        if (flags & 0x0002) multiLine_ = r.Flag();
        if (flags & 0x0004) {
            // An embedded font record, passed over whole: labels keep their window's font.
            (void)r.Word();
            (void)r.Word();
            // This length includes the header, so only the rest is skipped; a smaller total would
            // make the subtraction negative. Skipping the exact amount leaves the reader at the
            // plain font flag that may follow.
            const uint16_t total = r.Word();
            if (total < FmxRecordReader::kHeaderSize) {
                r.Fail("the font record of a fixed text is shorter than its header");
            } else {
                r.Skip(total - FmxRecordReader::kHeaderSize);
            }
        }
        if (flags & 0x0008) plainFont_ = r.Flag();
    });
}

FmxFixedTextControl::FmxFixedTextControl(FmxControl* parent, FmxControlList& list)
    : FmxControlControl(parent, list) {
    SetWantsHelpId(false);
}

gui::Window FmxFixedTextControl::CreateControlWindow() {
    gui::Window window =
        gui::Window::Create(gui::WindowKind::kFixedText, GetParentWindow(), multiLine_ ? kMultiLineStyle : kStyle);
    if (plainFont_) {
        gui::Font font = window.GetFont();
        font.weight = kPlainWeight;
        window.SetFont(font);
    }
    if (!text_.IsEmpty()) window.SetText(ToWindowText(text_));
    return window;
}

void FmxFixedTextControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    GetWindow(true).SetText(ToWindowText(TextOf(value)));
    if (multiLine_) ClearSizeCaches();  // the height follows the text
}

TwValueHolder FmxFixedTextControl::GetValue(FmxValueBinding& /*binding*/) {
    TwValueHolder out;
    InsertUString(out, FromWindowText(GetWindow(true).GetText()));
    return out;
}

void FmxFixedTextControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    FmxControlControl::PlaceWindow(vertical, pos, size);
    // A new height can change what part of the wrapped text shows, so the whole label is drawn
    // again.
    if (vertical && multiLine_) PeekWindow().Invalidate();
}

// Cuts one line off the front per round. If "ab cd" breaks at 4, the last blank at or before it is
// 2; that blank is dropped and "cd" fits as the second line. Empty text counts as one line, and so
// does the empty rest after a final line feed.
int32_t FmxFixedTextControl::CountLines(const gui::OutputDevice& device, const std::string& text, int32_t width) {
    int32_t lines = 0;
    std::string_view rest(text);
    while (true) {
        const size_t end = device.GetTextBreak(rest, width);
        ++lines;
        size_t cut = 0;
        if (end != 0) {
            const size_t feed = rest.find('\n');
            // A line feed ends the line if it comes before the width runs out, or if all the
            // remaining text would fit.
            if (feed != std::string_view::npos && (end == gui::kTextFits || feed <= end)) {
                cut = feed;
            } else if (end == gui::kTextFits) {
                break;
            } else {
                const size_t blank = rest.rfind(' ', end);
                // A word too long for the width has no blank to break at and is split where the
                // width ends.
                cut = blank == std::string_view::npos ? end : blank;
            }
        }
        if (cut < rest.size() && (rest[cut] == '\n' || rest[cut] == ' ')) ++cut;
        // Without progress the loop would never end: this happens when not even one character fits
        // and no blank or line feed can be dropped.
        if (cut == 0 || cut > rest.size()) break;
        rest.remove_prefix(cut);
    }
    return lines;
}

int32_t FmxFixedTextControl::DefaultMinSize(bool vertical) {
    const gui::Window own = PeekWindow();
    const std::string text = own.IsEmpty() ? ToWindowText(text_) : own.GetText();
    gui::OutputDevice device(MeasuringWindow());
    if (!own.IsEmpty()) device.SetFont(own.GetFont());
    if (!vertical) {
        // A multi-line label can wrap, so it demands no width of its own.
        if (multiLine_ || text.empty()) return 0;
        return device.GetTextSize(text).width + 1;
    }
    // Three lines in a font 14 high give 42; the count uses the width already placed.
    return CountLines(device, text, GetPlacedSize(false)) * device.GetTextSize("t").height;
}

int32_t FmxFixedTextControl::DefaultMaxSize(bool vertical) {
    if (!vertical) return multiLine_ ? kUnset : GetMinSize(false);
    // A multi-line label gets exactly the height its lines need, while a single line is capped at
    // 10 units.
    return multiLine_ ? GetMinSize(true) : Units(true, 10);
}
