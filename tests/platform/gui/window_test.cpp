// Windows: key codes as handlers see them, and the safe form of handles.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gui/dialog.h"
#include "platform/gui/image.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "platform/gui/window_slot.h"
#include "tests/support/test_support.h"

namespace {

// Keeps key codes alone, so events of other kinds that reach the window cannot shift the index
// that pairs a code with its key press.
class KeyRecorder : public gui::WindowHandler {
public:
    bool OnEvent(const gui::Event& event) override {
        if (event.kind == gui::EventKind::kKeyInput) codes.push_back(event.key.code);
        return true;
    }
    std::vector<uint16_t> codes;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { gui::test::Enable(); }
};

TEST_F(WindowTest, QtKeysArriveWithTheSystemsCodesAndModifiers) {
    // Codes are written as numbers so that the mapping itself is checked and not just agreement
    // with a constant. Modifiers are added as bits: Shift 0x1000, Control 0x2000, Alt 0x4000, so
    // Left with all three is 0x402 | 0x7000 = 0x7402. Enter on the keypad gives the same 1280 as
    // Return, and the keypad modifier leaves no bit.
    const struct {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        uint16_t code;
    } kCases[] = {
        {Qt::Key_Down, Qt::NoModifier, 1024},
        {Qt::Key_Up, Qt::NoModifier, 1025},
        {Qt::Key_Left, Qt::NoModifier, 1026},
        {Qt::Key_Right, Qt::NoModifier, 1027},
        {Qt::Key_Home, Qt::NoModifier, 1028},
        {Qt::Key_End, Qt::NoModifier, 1029},
        {Qt::Key_PageUp, Qt::NoModifier, 1030},
        {Qt::Key_PageDown, Qt::NoModifier, 1031},
        {Qt::Key_Return, Qt::NoModifier, 1280},
        {Qt::Key_Enter, Qt::KeypadModifier, 1280},
        {Qt::Key_Escape, Qt::NoModifier, 1281},
        {Qt::Key_Tab, Qt::NoModifier, 1282},
        {Qt::Key_Delete, Qt::NoModifier, 1286},
        {Qt::Key_Down, Qt::ShiftModifier, 1024 | 0x1000},
        {Qt::Key_Home, Qt::ControlModifier, 1028 | 0x2000},
        {Qt::Key_Delete, Qt::AltModifier, 1286 | 0x4000},
        {Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 1026 | 0x7000},
    };
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    KeyRecorder recorder;
    window.SetHandler(&recorder);
    for (const auto& c : kCases) {
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.modifiers);
        // sendEvent() delivers at once and does not take the event over, so it can live on the
        // stack and no event loop is needed. The window need not be shown either.
        QCoreApplication::sendEvent(gui::WidgetOf(window), &press);
    }
    // One code for each press, no more and no fewer; only then does index i mean the same in both
    // lists.
    ASSERT_EQ(recorder.codes.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.codes[i], kCases[i].code);
    }
    // Destroyed while recorder, its handler, still exists.
    window.Destroy();
}

// Keeps the command part of command events and drops the rest, so the three menu requests below
// can be counted exactly.
class CommandRecorder : public gui::WindowHandler {
public:
    bool OnEvent(const gui::Event& event) override {
        if (event.kind == gui::EventKind::kCommand) commands.push_back(event.command);
        return true;
    }
    std::vector<gui::CommandEvent> commands;
};

TEST_F(WindowTest, AContextCommandTellsWhetherTheMouseGaveIt) {
    gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    CommandRecorder recorder;
    window.SetHandler(&recorder);
    // The order counts: the checks at the end of the test read the answers by index.
    for (const QContextMenuEvent::Reason reason :
         {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard, QContextMenuEvent::Other}) {
        QContextMenuEvent menu(reason, QPoint(7, 9), QPoint(7, 9));
        QCoreApplication::sendEvent(gui::WidgetOf(window), &menu);
    }
    ASSERT_EQ(recorder.commands.size(), 3u);
    for (const gui::CommandEvent& command : recorder.commands) {
        EXPECT_EQ(command.code, gui::kCommandContextMenu);
        EXPECT_EQ(command.x, 7);
        EXPECT_EQ(command.y, 9);
    }
    EXPECT_TRUE(recorder.commands[0].byMouse);
    EXPECT_FALSE(recorder.commands[1].byMouse);
    // Other is treated like the keyboard; only Mouse sets byMouse.
    EXPECT_FALSE(recorder.commands[2].byMouse);
    window.Destroy();
}

TEST_F(WindowTest, HandlesOfADeletedDialogsChildrenAreHarmless) {
    // Declared outside the block so that the handles outlive the dialog, which deletes its windows
    // when it goes out of scope.
    gui::Window edit;
    gui::Window ok;
    gui::Window inner;
    {
        gui::Dialog dialog(gui::Window(), 0);
        edit = gui::Window::Create(gui::WindowKind::kEdit, dialog.GetWindow(), gui::kStyleBorder);
        inner = gui::Window::Create(gui::WindowKind::kChild, dialog.GetWindow(), 0);
        ok = gui::Window::Create(gui::WindowKind::kOkButton, inner, 0xFFFFFFFF);  // unknown bits ignored
        edit.SetText("kept until the dialog goes");
        EXPECT_EQ(edit.GetText(), "kept until the dialog goes");
        // ok sits two levels down, below inner, so this holds only if the search goes past direct
        // children.
        EXPECT_TRUE(dialog.GetWindow().IsDescendant(ok));
        EXPECT_EQ(ok.GetParent(), inner);
    }
    // All three handles now stand for windows that no longer exist, though none was destroyed
    // through its own handle. Setters must do nothing and getters give an empty value; the calls
    // without a check pass by returning.
    for (gui::Window* w : {&edit, &ok, &inner}) {
        EXPECT_TRUE(w->IsEmpty());
        w->SetText("x");
        EXPECT_EQ(w->GetText(), "");
        w->SetPosSize(1, 2, 3, 4);
        EXPECT_EQ(w->GetSize(), gui::Size{});
        w->Show();
        w->GrabFocus();
        w->Click();
        w->Invalidate();
        w->Update();
        EXPECT_TRUE(w->FindChild("any").IsEmpty());
        // A deleted parent gives no window at all, rather than one without a parent.
        EXPECT_TRUE(gui::Window::Create(gui::WindowKind::kEdit, *w, 0).IsEmpty());
        // Destroying what is already gone is harmless as well.
        w->Destroy();
    }
}

// Goes through a file because Grab() writes one, and reads it in binary mode so that no byte is
// changed. An empty string stands for a grab that failed.
std::string GrabBytes(const gui::Window& window, const std::string& path) {
    if (!gui::test::Grab(window, path)) return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WindowTest, APasswordEditDrawsMaskedAndStillGivesTheProgramItsText) {
    test_support::TempFolder folder("gui");
    ASSERT_TRUE(folder.IsValid());
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    // Masked pictures can match only if each line has as many characters: "secret" and "pin 42",
    // with its space, both have six, like the rows of x beside them.
    const struct {
        gui::WindowKind kind;
        const char* secret;
        const char* same;  // as many characters per line
    } kCases[] = {
        {gui::WindowKind::kEdit, "secret", "xxxxxx"},
        {gui::WindowKind::kMultiLineEdit, "secret\npin 42", "xxxxxx\nxxxxxx"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.secret);
        gui::Window secret = gui::Window::Create(c.kind, top, gui::kStyleBorder);
        gui::Window plain = gui::Window::Create(c.kind, top, gui::kStyleBorder);
        // Same place and size for both edits, so a difference between the pictures can only come
        // from the text.
        for (gui::Window* edit : {&secret, &plain}) edit->SetPosSize(0, 0, 120, 48);
        secret.SetText(c.secret);
        plain.SetText(c.same);
        // Taken before the style is set and kept in memory, since a.png is written again further
        // down; the last check compares against it.
        const std::string clearSecret = GrabBytes(secret, folder.Text() + "/a.png");
        ASSERT_FALSE(clearSecret.empty());
        EXPECT_NE(clearSecret, GrabBytes(plain, folder.Text() + "/b.png"));  // the grab shows the text

        // The style is set after creation, as the account page does.
        for (gui::Window* edit : {&secret, &plain}) edit->SetStyle(edit->GetStyle() | gui::kStylePassword);
        // Different texts, same picture: nothing of the secret shows but its length. The check
        // before showed that the two differ while unmasked.
        EXPECT_EQ(GrabBytes(secret, folder.Text() + "/a.png"), GrabBytes(plain, folder.Text() + "/b.png"));
        EXPECT_EQ(secret.GetText(), c.secret);

        // SetStyle() replaces the whole style, so naming only the border removes the password bit.
        // When masking was added, the old style had to be combined in to keep the border.
        secret.SetStyle(gui::kStyleBorder);  // and taken away again
        // The same bytes as at the start: masking and unmasking leave neither the text nor its
        // look changed.
        EXPECT_EQ(GrabBytes(secret, folder.Text() + "/a.png"), clearSecret);
    }
    top.Destroy();
}

TEST_F(WindowTest, LabelsMarkTheirMnemonicWithATilde) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    for (gui::WindowKind kind : {gui::WindowKind::kPushButton, gui::WindowKind::kCheckBox, gui::WindowKind::kRadioButton,
                                 gui::WindowKind::kGroupBox}) {
        gui::Window control = gui::Window::Create(kind, top, 0);
        // Covers a mark at the start, one after an ampersand, a doubled tilde that stands for a
        // real one, and no mark. Each must be read back exactly as set, whatever form the control
        // stores.
        for (const char* label : {"~Save", "Fish & ~Chips", "a ~~ b", "plain"}) {
            SCOPED_TRACE(label);
            control.SetText(label);
            EXPECT_EQ(control.GetText(), label);
        }
    }
    // Qt marks a mnemonic with an ampersand, so a real one has to be doubled. "Fish & ~Chips ~~"
    // becomes "Fish && &Chips ~", and the way back restores it in full.
    EXPECT_EQ(gui::FromQtLabel(gui::ToQtLabel("Fish & ~Chips ~~")), "Fish & ~Chips ~~");
    EXPECT_EQ(gui::ToQtLabel("Fish & ~Chips ~~").toStdString(), "Fish && &Chips ~");
    gui::Window help = gui::Window::Create(gui::WindowKind::kHelpButton, top, 0);
    // A help button has its text from creation; nothing was set here.
    EXPECT_EQ(help.GetText(), "Help");
    // A fixed text has no control its mnemonic could reach: it shows the
    // text without the mark, and gives back what it was set.
    gui::Window fixed = gui::Window::Create(gui::WindowKind::kFixedText, top, 0);
    // Here the ampersand stays single in what is shown, unlike in ToQtLabel(), while a doubled
    // tilde still becomes one.
    const struct {
        const char* set;
        const char* shown;
    } labels[] = {{"~HTTP port:", "HTTP port:"}, {"Fish & ~Chips", "Fish & Chips"}, {"a ~~ b", "a ~ b"},
                  {"plain", "plain"}};
    for (const auto& label : labels) {
        SCOPED_TRACE(label.set);
        fixed.SetText(label.set);
        EXPECT_EQ(fixed.GetText(), label.set);
        // GetText() gives back the set text, so what is on screen must be read from the Qt label
        // itself. The cast gives null if the widget is no QLabel, which is checked before use.
        auto* shown = qobject_cast<QLabel*>(gui::WidgetOf(fixed));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text().toStdString(), label.shown);
    }
    top.Destroy();
}

TEST_F(WindowTest, ImagesFontsAndHelpIdsStayWithTheirWindow) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::Window picture = gui::Window::Create(gui::WindowKind::kImageControl, top, 0);
    gui::Window button = gui::Window::Create(gui::WindowKind::kImageButton, top, 0);
    const gui::Image image({12, 8});
    for (gui::Window* w : {&picture, &button}) {
        // Without this, an image present from the start could pass for the one set next.
        EXPECT_TRUE(w->GetImage().IsEmpty());
        w->SetImage(image);
        EXPECT_EQ(w->GetImage().GetSize(), (gui::Size{12, 8}));
    }
    gui::Window text = gui::Window::Create(gui::WindowKind::kFixedText, top, 0);
    gui::Font font = text.GetFont();
    EXPECT_EQ(font.weight, 5);
    // Changes the local font only; the control takes it over through SetFont().
    font.weight = 7;
    text.SetFont(font);
    EXPECT_EQ(text.GetFont().weight, 7);
    EXPECT_EQ(text.GetHelpId(), 0u);
    text.SetHelpId(30201);
    EXPECT_EQ(text.GetHelpId(), 30201u);
    button.SetHelpText("Today");
    EXPECT_EQ(button.GetHelpText(), "Today");
    text.SetPointer(gui::kPointerText);
    EXPECT_EQ(text.GetPointer(), gui::kPointerText);
    // An unknown number puts the arrow in place of the text pointer set before, rather than
    // leaving it.
    text.SetPointer(99);
    EXPECT_EQ(text.GetPointer(), gui::kPointerArrow);
    top.Destroy();
    // text went with its parent, so its handle gives 0 and not the 30201 set above.
    EXPECT_EQ(text.GetHelpId(), 0u);
}

TEST_F(WindowTest, ChildrenAreListedInTheOrderTheyWereMade) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.SetPosSize(0, 0, 60, 40);
    // A plain colour that the picture can be checked for at the end.
    top.SetBackground(0x00FF00);
    std::vector<gui::Window> made;
    for (gui::WindowKind kind : {gui::WindowKind::kEdit, gui::WindowKind::kTabControl, gui::WindowKind::kChild}) {
        made.push_back(gui::Window::Create(kind, top, gui::kStyleHidden));
    }
    // Belongs to the tab control, so top must still count three children and the tab control one.
    gui::Window page = gui::Window::Create(gui::WindowKind::kPage, made[1], 0);  // inside the tab control
    ASSERT_EQ(top.GetChildCount(), 3);
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(top.GetChild(i), made[i]);
    // One past the last child gives an empty window, so a caller may walk on until it meets one.
    EXPECT_TRUE(top.GetChild(3).IsEmpty());
    EXPECT_EQ(made[1].GetChildCount(), 1);
    EXPECT_EQ(made[1].GetChild(0), page);

    test_support::TempFolder folder("gui");
    ASSERT_TRUE(folder.IsValid());
    const std::string png = GrabBytes(top, folder.Text() + "/top.png");
    const gui::Image grabbed = gui::Image::FromPng(std::vector<uint8_t>(png.begin(), png.end()));
    // The middle of the 60 by 40 window. The background colour there shows that no child was drawn
    // over it, although grabbing renders the window with its children.
    EXPECT_EQ(grabbed.GetPixel({30, 20}), 0x00FF00u);  // hidden children stay hidden
    top.Destroy();
}

TEST_F(WindowTest, MinimumOutputSizeHoldsAgainstSmallerSizes) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.SetMinOutputSize({120, 80});
    EXPECT_EQ(top.GetMinOutputSize(), (gui::Size{120, 80}));
    top.SetPosSize(0, 0, 50, 40);
    // Asked as "at least", since the minimum is a lower bound: the 50 by 40 set above must not get
    // through.
    EXPECT_GE(top.GetOutputSize().width, 120);
    EXPECT_GE(top.GetOutputSize().height, 80);
    // Each side is limited on its own: -5 becomes 0, and a height of 0 stays. It also lifts the
    // earlier minimum.
    top.SetMinOutputSize({-5, 0});  // below 0 counts as 0
    EXPECT_EQ(top.GetMinOutputSize(), (gui::Size{0, 0}));
    top.Destroy();
}

}  // namespace

namespace {

// A window shown after another (a login box that closed, another program's
// window) takes the keys only once activated: without a window manager no
// click does it for the person.
TEST_F(WindowTest, AnActivatedTopWindowTakesTheKeys) {
    gui::Window first = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::Window second = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    first.SetPosSize(0, 0, 200, 100);
    second.SetPosSize(0, 0, 200, 100);
    first.Show();
    second.Show();
    // Lets Qt handle what showing the windows queued, so the state checked next is settled.
    QCoreApplication::processEvents();
    QWidget* firstWidget = gui::WidgetOf(first);
    ASSERT_NE(firstWidget, nullptr);
    // The test needs first to be inactive here; otherwise the wait below would end at once and
    // prove nothing about Activate().
    ASSERT_FALSE(firstWidget->isActiveWindow());
    first.Activate();
    // Activation can take effect some time after the call, so the loop keeps handling events until
    // it shows. It leaves as soon as first is active; the 30 seconds only bound a failure. A
    // steady clock keeps that bound when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!firstWidget->isActiveWindow() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(firstWidget->isActiveWindow());
    // A child is no top window: nothing changes.
    gui::Window child = gui::Window::Create(gui::WindowKind::kFixedText, second, 0);
    // The child belongs to second. If the call were passed up to its top window, second would
    // become active and first would lose its place, which the next check would show.
    child.Activate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstWidget->isActiveWindow());
    child.Destroy();
    second.Destroy();
    first.Destroy();
}

}  // namespace
