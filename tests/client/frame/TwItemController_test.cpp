// The item controller in a window of a main frame and a beamer over a data
// view that records what reaches the server: which commands it answers and
// enables, deleting with and without the question, cut and copy through the
// clipboard, detaching and ending a series, printing, the context menus, and
// what it opens in the beamer as it comes, goes and changes activity.
#include "client/frame/TwItemController.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwItemMail.h"
#include "core/items/TwRecurrency.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "frame_tree_support.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/message_box.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/mail/mail_system.h"
#include "tests/client/frame/detail_templates_support.h"
#include "tests/core/remote/null_data_view.h"
#include "tests/support/test_support.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::Narrow;
using binding::UString;
using frame_test::ComponentLog;
using frame_test::RecordingChild;

// An item with a text title, an access mode and recurrence rules. The commands that depend on one
// of these are tested against it, and against BareItem, which has none of them.
struct RuledItem : TwStruct<RuledItem> {
    static constexpr const char16_t* kClassName = u"TestControllerItem";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<RuledItem> Properties() {
        static constexpr std::array rows{
            TwStructMember<&RuledItem::Title>(u"Title", &GetUStringType),
            TwStructMember<&RuledItem::AccessMode>(u"AccessMode", &GetUInt16Type),
            TwStructMember<&RuledItem::Recurrencies>(u"Recurrencies", &TwStructSequenceType<TwRecurrency>),
        };
        return rows;
    }

    UString Title{u"Dentist"};
    // Contains the 0x100 bit, which decides in the first test below whether the delete right is
    // there, so a default item can be deleted.
    uint16_t AccessMode = 0x103;
    TwRecurrencyList Recurrencies;
};

// Neither a title nor an access mode.
struct BareItem : TwStruct<BareItem> {
    static constexpr const char16_t* kClassName = u"TestControllerBareItem";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<BareItem> Properties() {
        static constexpr std::array rows{
            TwStructMember<&BareItem::Location>(u"Location", &GetUStringType),
        };
        return rows;
    }

    UString Location;
};

// What reached the server.
class RecordingServer final : public remote_test::NullDataView {
public:
    // Writes each change as path, uid, change type and changed uid, so deleting t1 reads
    // "Client.Rights.Tasks alice 1 t1". The tests expect type 1 for a deletion and type 3 for
    // ending a series. A refusal is thrown before anything is recorded, so an empty sent list
    // proves that nothing got through.
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        if (deny) throw binding::AccessDeniedException();
        for (uint16_t i = 0; i < changes.Count(); ++i) {
            sent.push_back(Narrow(path) + " " + Narrow(uid) + " " + std::to_string(changes.At(i)->Type) + " " +
                           Narrow(changes.At(i)->Uid));
        }
        // Keeps just the latest call's changes, with their values, for tests that need more than
        // the text in sent.
        last = changes;
    }
    // Detaching an occurrence has its own server call and does not pass through the update list.
    // The fresh uid is stored apart because it differs from call to call and could not be compared
    // with a fixed text.
    void removeRecurrency(const UString& path, const UString& uid, const UString& occurrence,
                          const UString& fresh) override {
        if (deny) throw binding::AccessDeniedException();
        detached.push_back(Narrow(path) + " " + Narrow(uid) + " " + Narrow(occurrence));
        freshUids.push_back(Narrow(fresh));
    }

    std::vector<std::string> sent;
    TwPropertySetUpdateList last;
    std::vector<std::string> detached;
    std::vector<std::string> freshUids;
    // Refuses every change, as the server refuses one the user may not make:
    // without a word of why.
    bool deny = false;
};

// A window's root over the recording server's view.
class ViewRoot final : public TwFrame {
public:
    explicit ViewRoot(LocalDataViewRef view)
        : TwFrame(nullptr, std::move(view)), window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)) {
        window_.SetPosSize(0, 0, 400, 300);
    }
    ~ViewRoot() override {
        // The component has to go while the window still exists: window_ is a member here and is
        // gone by the time the base destructor runs.
        DestroyComponent();
        window_.Destroy();
    }
    gui::Window GetWindow() const override { return window_; }

private:
    gui::Window window_;
};

// The tests tell containers apart by path: edit and a context menu are expected for events and
// tasks, but not for a notes path.
constexpr const char16_t* kEvents = u"Recurring.Client.Rights.Events";
constexpr const char16_t* kTasks = u"Client.Rights.Tasks";
// The middle part is the occurrence's day, 12 March 2026, which becomes the end date when the
// series is ended. A uid without such parts, like e1, is treated as a plain item.
constexpr const char16_t* kOccurrence = u"s1\\20260312\\10000000";

// Builds a small frame tree for each test: a root over a local view attached to the recording
// server, with a main frame and a beamer below it. Controllers are made on main_, the changes they
// send end up in server_, and what they open appears as the pending URL of beamer_.
class TwItemControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        frame_test::RegisterFakeComponents();
    }
    void SetUp() override {
        // The component log is shared between tests, so each one starts with an empty log.
        ComponentLog::Get() = ComponentLog();
        server_ = tools::Make<RecordingServer>();
        local_ = tools::Make<LocalDataView>();
        local_->Attach(binding::Reference<XRemoteScheduleDataView>(server_.get()), {});
        LocalDataViewRef view;
        // ref and object name the same LocalDataView, once through its interface and once as the
        // class itself, so the two must be set together.
        view.ref = binding::Reference<XScheduleDataView>(static_cast<XScheduleDataView*>(local_.get()));
        view.object = local_.get();
        root_ = std::make_unique<ViewRoot>(view);
        mainArea_ = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        beamerArea_ = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        main_ = std::make_unique<RecordingChild>(*root_, nullptr, mainArea_, UString(TwFrame::kMainFrame));
        beamer_ = std::make_unique<RecordingChild>(*root_, nullptr, beamerArea_, UString(TwFrame::kBeamer));
        // The root is handed plain pointers; main_ and beamer_ keep the ownership, which is why
        // TearDown has to undo this by hand.
        root_->AppendChild(main_.get());
        root_->AppendChild(beamer_.get());
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakePopupLog();
    }
    void TearDown() override {
        // Each child leaves the root before it is destroyed, so the root holds no pointer to a
        // dead frame. The root goes next, and the view and the server it works on are released
        // last.
        for (auto* child : {&beamer_, &main_}) {
            root_->RemoveChild(child->get());
            child->reset();
        }
        root_.reset();
        local_.Clear();
        server_.Clear();
        // These switches are global to the GUI test mode. Resetting them here covers a test that
        // stopped before it could do so itself.
        gui::test::RefuseClipboard(false);
        gui::test::SetPrintersUnusable(false);
    }

    // The controller gets the item's address, so the item has to outlive it; the tests declare the
    // item first. Where the result is used as Make(...)->Execute(...), the controller is destroyed
    // at the end of that statement, and its leaving the frame is part of what runs.
    std::unique_ptr<TwItemController> Make(TwObject& item, const char16_t* uid, const char16_t* path = kEvents,
                                           bool emptyBeamer = true) {
        return std::make_unique<TwItemController>(&item, main_.get(), UString(uid), UString(path), UString(u"alice"),
                                                  emptyBeamer);
    }
    // Answering means that QueryDispatch returns the controller itself. This is separate from
    // being enabled: a series command on a plain uid with the delete right is answered and yet
    // disabled.
    static bool Answers(TwItemController& controller, const char16_t* url) {
        return controller.QueryDispatch(TwDispatchRequest(UString(url))) == &controller;
    }
    static bool Enabled(TwItemController& controller, const char16_t* url) {
        TwCommandState state;
        state.URL = UString(url);
        controller.GetState(state);
        return state.Enabled;
    }
    // The item URL the clipboard holds; empty when it holds none.
    static std::string ClipboardItem() {
        const std::shared_ptr<gui::DropData> data = gui::ReadClipboard();
        if (!data) return {};
        // The clipboard data may have several entries; the first one in the schedule item's own
        // format counts.
        for (const gui::DropEntry& entry : data->entries) {
            if (entry.format == gui::RegisterFormat(gui::kScheduleItemFormat)) return entry.text;
        }
        return {};
    }
    static void RunFor(uint32_t milliseconds) { test_support::RunGuiFor(milliseconds); }

    binding::Reference<RecordingServer> server_;
    binding::Reference<LocalDataView> local_;
    std::unique_ptr<ViewRoot> root_;
    gui::Window mainArea_;
    gui::Window beamerArea_;
    std::unique_ptr<RecordingChild> main_;
    std::unique_ptr<RecordingChild> beamer_;
};

TEST_F(TwItemControllerTest, AnswersByContainerAndRightAndEnablesSeriesCommandsOnlyForOccurrences) {
    RuledItem withRight;
    // 0x100 and 0x0FF differ in the deciding bit: the second has all eight lower bits set and
    // still gives no delete right.
    withRight.AccessMode = 0x100;
    RuledItem withoutRight;
    withoutRight.AccessMode = 0x0FF;
    BareItem bare;
    const struct {
        const char* name;
        TwObject* item;
        const char16_t* path;
        const char16_t* uid;
        bool edit, removing, seriesEnabled;
    } cases[] = {
        {"neither events nor tasks", &withRight, u"Client.Rights.Notes", u"n1", false, true, false},
        {"no delete right", &withoutRight, kEvents, kOccurrence, true, false, true},
        {"no access mode", &bare, kTasks, u"t1", true, false, false},
        {"plain uid with the right", &withRight, kTasks, u"t1", true, true, false},
        {"occurrence with the right", &withRight, kEvents, kOccurrence, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controller = Make(*c.item, c.uid, c.path);
        EXPECT_EQ(Answers(*controller, TwItemController::kEdit), c.edit);
        for (const char16_t* url : {TwItemController::kSendAsEmail, TwItemController::kCut, TwItemController::kCopy,
                                    TwItemController::kPrint}) {
            EXPECT_TRUE(Answers(*controller, url)) << Narrow(UString(url));
            EXPECT_TRUE(Enabled(*controller, url));
        }
        // Delete and the two series commands hang on the same right, and an item without an access
        // mode counts as having none.
        for (const char16_t* url :
             {TwItemController::kDelete, TwItemController::kCloneRecurrence, TwItemController::kEndRecurrence}) {
            EXPECT_EQ(Answers(*controller, url), c.removing) << Narrow(UString(url));
        }
        // The state does not repeat the check of the right: delete reports enabled even in the
        // cases where QueryDispatch has just turned it down.
        EXPECT_TRUE(Enabled(*controller, TwItemController::kDelete));
        // Here the uid decides, not the right: the occurrence without the delete right reports
        // these as enabled, although they are not answered for it.
        EXPECT_EQ(Enabled(*controller, TwItemController::kCloneRecurrence), c.seriesEnabled);
        EXPECT_EQ(Enabled(*controller, TwItemController::kEndRecurrence), c.seriesEnabled);
        // This is the menu's edit command with one more character, so matching by prefix would
        // wrongly accept it.
        EXPECT_FALSE(Answers(*controller, u".rox:tw/edit2"));
    }
}

TEST_F(TwItemControllerTest, AnOccurrenceIsDeletedOnlyWhenTheUserAgreesASingleItemAtOnce) {
    RuledItem item;
    const struct {
        const char16_t* uid;
        int16_t answer;  // -1: no question expected
        std::vector<std::string> sent;
    } cases[] = {
        {u"t1", -1, {"Client.Rights.Tasks alice 1 t1"}},
        {kOccurrence, gui::kAnswerNo, {}},
        {kOccurrence, gui::kAnswerCancel, {}},
        {kOccurrence, gui::kAnswerYes, {"Client.Rights.Tasks alice 1 s1\\20260312\\10000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.uid)) + " " + std::to_string(c.answer));
        // The server lives through all the cases, so what an earlier case sent must not count for
        // this one.
        server_->sent.clear();
        // An answer is queued just where a question is expected, and the box count below checks
        // that the question came exactly then.
        if (c.answer >= 0) gui::test::AnswerMessageBox(c.answer);
        // The container is a tasks path in every case, so it is the form of the uid that brings up
        // the question.
        const auto controller = Make(item, c.uid, kTasks);
        controller->Execute(UString(TwItemController::kDelete));
        EXPECT_EQ(server_->sent, c.sent);
        const auto boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), c.answer >= 0 ? 1u : 0u);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes.front().resId, TwItemController::kDeleteOccurrenceText);
        }
    }
}

TEST_F(TwItemControllerTest, CutPutsTheItemOnTheClipboardBeforeItDeletes) {
    RuledItem item;
    BareItem bare;
    {
        // The question after the copy is refused: copied, not deleted.
        gui::test::AnswerMessageBox(gui::kAnswerNo);
        Make(item, kOccurrence)->Execute(UString(TwItemController::kCut));
        // The backslashes of the uid are percent-encoded in the item URL, each one as %5C.
        EXPECT_NE(ClipboardItem().find("uid=s1%5C20260312%5C10000000"), std::string::npos) << ClipboardItem();
        EXPECT_TRUE(server_->sent.empty());
        EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
    }
    {
        // From here the clipboard holds e1, which serves as a marker: finding uid=e1 again in the
        // next two blocks shows that they left the clipboard as it was.
        Make(item, u"e1")->Execute(UString(TwItemController::kCopy));
        EXPECT_NE(ClipboardItem().find("uid=e1"), std::string::npos);
        EXPECT_TRUE(server_->sent.empty());
    }
    {
        // Without a text title nothing is copied or cut.
        const auto controller = Make(bare, u"e2");
        controller->Execute(UString(TwItemController::kCopy));
        controller->Execute(UString(TwItemController::kCut));
        EXPECT_NE(ClipboardItem().find("uid=e1"), std::string::npos);
        EXPECT_TRUE(server_->sent.empty());
    }
    {
        // A clipboard that refuses the item: the cut deletes nothing.
        gui::test::RefuseClipboard(true);
        // The copy has to succeed before the deletion, or a cut item would be lost from both the
        // clipboard and the server. A plain uid is used, so no question could be what stops the
        // deletion.
        Make(item, u"e3")->Execute(UString(TwItemController::kCut));
        gui::test::RefuseClipboard(false);
        EXPECT_TRUE(server_->sent.empty());
        EXPECT_NE(ClipboardItem().find("uid=e1"), std::string::npos);
    }
    // With the clipboard working again, a plain item is copied and then deleted without a
    // question.
    Make(item, u"e4")->Execute(UString(TwItemController::kCut));
    EXPECT_NE(ClipboardItem().find("uid=e4"), std::string::npos);
    EXPECT_EQ(server_->sent, std::vector<std::string>{"Recurring.Client.Rights.Events alice 1 e4"});
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(TwItemControllerTest, EndingASeriesSetsTheOccurrencesDayInEveryRule) {
    RuledItem item;
    // One rule already ends later than the occurrence and the other has no end; both must come out
    // ending on the occurrence's day.
    TwRecurrency* bounded = item.Recurrencies.Append();
    bounded->EndDate.Set(tools::Date(2027, 1, 1));
    (void)item.Recurrencies.Append();  // no end
    Make(item, kOccurrence)->Execute(UString(TwItemController::kEndRecurrence));

    ASSERT_EQ(server_->sent, std::vector<std::string>{"Recurring.Client.Rights.Events alice 3 s1\\20260312\\10000000"});
    const TwValueHolder* sent = FindPropertyValueByName(server_->last.At(0)->Values, UString(u"Recurrencies"));
    ASSERT_NE(sent, nullptr);
    // The change carries the rules alone, so the item's other properties are not part of the
    // update.
    EXPECT_EQ(server_->last.At(0)->Values.Count(), 1u);
    // An empty list put into a holder the same way supplies the type to compare with. The static
    // casts below check nothing themselves and rely on this comparison.
    TwValueHolder probe;
    InsertRecurrencyList(probe, TwValueList(GetTwRecurrencyClass()));
    ASSERT_EQ(sent->GetType(), probe.GetType());
    const auto* rules = static_cast<const TwValueList*>(sent->GetValue());
    ASSERT_EQ(rules->Count(), 2u);
    for (uint16_t i = 0; i < rules->Count(); ++i) {
        const auto* rule = static_cast<const TwRecurrency*>(rules->GetObject(i));
        ASSERT_TRUE(rule->EndDate.IsSet()) << i;
        // The day comes from the uid, 20260312, and replaces the first rule's 1 January 2027 as
        // well as filling in the missing end.
        EXPECT_EQ(*rule->EndDate.Get(), tools::Date(2026, 3, 12)) << i;
    }
    // The item itself keeps its rules until the server's change comes back.
    EXPECT_EQ(*item.Recurrencies.At(0)->EndDate.Get(), tools::Date(2027, 1, 1));
    EXPECT_FALSE(item.Recurrencies.At(1)->EndDate.IsSet());

    // A plain item ends today.
    Make(item, u"e1")->Execute(UString(TwItemController::kEndRecurrence));
    // Rule 0 of the item still ends on 1 January 2027, as checked above, so finding today's date
    // here shows that the new end was set in the list that was sent.
    const auto* today = static_cast<const TwValueList*>(
        FindPropertyValueByName(server_->last.At(0)->Values, UString(u"Recurrencies"))->GetValue());
    EXPECT_EQ(*static_cast<const TwRecurrency*>(today->GetObject(0))->EndDate.Get(), tools::Date::Today());
}

TEST_F(TwItemControllerTest, DetachingAnOccurrenceAsksTheServerWithAFreshUid) {
    RuledItem item;
    const auto controller = Make(item, kOccurrence);
    controller->Execute(UString(TwItemController::kCloneRecurrence));
    // Run twice on the same controller to show that the fresh uid is made for each call and not
    // once per controller.
    controller->Execute(UString(TwItemController::kCloneRecurrence));
    EXPECT_EQ(server_->detached, std::vector<std::string>(2, "Recurring.Client.Rights.Events alice s1\\20260312\\10000000"));
    ASSERT_EQ(server_->freshUids.size(), 2u);
    EXPECT_FALSE(server_->freshUids[0].empty());
    EXPECT_NE(server_->freshUids[0], server_->freshUids[1]);
    EXPECT_NE(server_->freshUids[0], "s1");
}

TEST_F(TwItemControllerTest, AChangeTheServerRefusesReachesTheCallerWithItsReason) {
    RuledItem item;
    server_->deny = true;
    // Between them these use both server calls: delete and end go through updateContainer, clone
    // through removeRecurrency. Delete gets a plain uid, because an occurrence would bring up the
    // question first.
    const std::vector<std::pair<const char16_t*, const char16_t*>> commands{
        {TwItemController::kDelete, u"e1"},
        {TwItemController::kCloneRecurrence, kOccurrence},
        {TwItemController::kEndRecurrence, kOccurrence},
    };
    for (const auto& [command, uid] : commands) {
        SCOPED_TRACE(Narrow(UString(command)));
        // The starting text does not contain "right", so the search below also fails when nothing
        // is thrown at all.
        std::string reason = "not refused";
        try {
            Make(item, uid)->Execute(UString(command));
        } catch (const binding::AccessDeniedException& refusal) {
            reason = Narrow(refusal.Message());
        }
        // The server throws without a message, so the reason found here must have been added on
        // the client's side before the exception reached the caller.
        EXPECT_NE(reason.find("right"), std::string::npos) << reason;
    }
    EXPECT_TRUE(server_->sent.empty());
    EXPECT_TRUE(server_->detached.empty());
}

TEST_F(TwItemControllerTest, InAnActiveFrameTheItemOpensInTheBeamerAndLeavingEmptiesIt) {
    RuledItem item;
    // While the main frame is inactive, neither making nor destroying a controller may touch the
    // beamer.
    auto inactive = Make(item, u"e0");
    EXPECT_TRUE(beamer_->GetFrameData().pendingURL.IsEmpty());
    inactive.reset();
    EXPECT_TRUE(beamer_->GetFrameData().pendingURL.IsEmpty());

    // The frame has to be active before the controller is made, because the form is opened during
    // construction.
    main_->GetWindowProvider().SetActive(true, true);
    auto controller = Make(item, u"e1");
    const std::string form = Narrow(beamer_->GetFrameData().pendingURL);
    // With a start position of 0, rfind can match at the very beginning only, so a result of 0
    // means that the URL starts with this text.
    EXPECT_EQ(form.rfind(".component:tw/formular?", 0), 0u) << form;
    EXPECT_NE(form.find("uid=e1"), std::string::npos) << form;
    // The URL is pending at once, but the component is made after the open delay. The extra 200
    // milliseconds give the timer room to fire.
    RunFor(TwFrame::kOpenDelay + 200);
    ASSERT_FALSE(ComponentLog::Get().events.empty());
    EXPECT_EQ(ComponentLog::Get().events.back(), "made " + form);

    controller.reset();
    EXPECT_EQ(beamer_->GetFrameData().pendingURL, UString(TwItemController::kNoSelection));

    // The item form's own controller leaves the beamer as it is.
    beamer_->CancelDelayedOpen();
    beamer_->GetFrameData().pendingURL = UString();
    // With emptyBeamer false the controller still opens its item when made, but on leaving it does
    // not replace that with the no-selection page.
    Make(item, u"e2", kEvents, false).reset();
    EXPECT_NE(Narrow(beamer_->GetFrameData().pendingURL).find("uid=e2"), std::string::npos);
    // Stops the delayed open, which would otherwise still be waiting when TearDown destroys the
    // beamer.
    beamer_->CancelDelayedOpen();
}

TEST_F(TwItemControllerTest, LeavesTheChainByIdentity) {
    RuledItem item;
    const size_t before = main_->GetChain().GetCount();
    auto controller = Make(item, u"e1");
    frame_test::FakeDispatcher later;
    later.Set(u".rox:test/later", true);
    // Pushed after the controller, so the controller is no longer the newest entry when it leaves.
    // Simply popping the last entry would remove this dispatcher instead.
    main_->GetChain().Push(&later);
    // The newer dispatcher does not answer copy, so the query goes on to the controller behind it.
    EXPECT_EQ(main_->GetChain().QueryDispatch(TwDispatchRequest(UString(TwItemController::kCopy))), controller.get());
    controller.reset();
    // The one entry more than at the start is later; the controller's own is gone.
    EXPECT_EQ(main_->GetChain().GetCount(), before + 1);
    EXPECT_EQ(main_->GetChain().QueryDispatch(TwDispatchRequest(UString(u".rox:test/later"))), &later);
    EXPECT_EQ(main_->GetChain().QueryDispatch(TwDispatchRequest(UString(TwItemController::kCopy))), nullptr);
    // later is a local object, so the chain must drop its pointer before the test returns.
    main_->GetChain().Remove(&later);
}

TEST_F(TwItemControllerTest, PrintSelectsTheItemAndPrintsItsDetailTemplate) {
    test_support::TempFolder share;
    ASSERT_TRUE(share.IsValid());
    std::vector<std::string> printed;
    print_test::UseDetailTemplates(share, printed);

    RuledItem item;
    Make(item, u"e1")->Execute(UString(TwItemController::kPrint));
    const TwViewStateDescriptor& events = GetTwPrintContextDescriptor().EventViewState;
    // A count of one shows that the selection holds the printed item and nothing besides.
    ASSERT_EQ(events.SelectedUids.Count(), 1u);
    EXPECT_EQ(*static_cast<const UString*>(events.SelectedUids.GetObject(0)), UString(u"e1"));
    EXPECT_EQ(events.Container, UString(kEvents));
    // Events and tasks have separate view states in the shared print context, so the container
    // decides which one gets the selection and also which template is printed: tw05.vor for the
    // event, tw10.vor for the task.
    Make(item, u"t1", kTasks)->Execute(UString(TwItemController::kPrint));
    const TwViewStateDescriptor& tasks = GetTwPrintContextDescriptor().TaskViewState;
    ASSERT_EQ(tasks.SelectedUids.Count(), 1u);
    EXPECT_EQ(*static_cast<const UString*>(tasks.SelectedUids.GetObject(0)), UString(u"t1"));
    EXPECT_EQ(printed, (std::vector<std::string>{"tw05.vor", "tw10.vor"}));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // No usable printer: only the message.
    gui::test::SetPrintersUnusable(true);
    Make(item, u"e2")->Execute(UString(TwItemController::kPrint));
    // Still the two earlier prints: without a usable printer the command ends before a template is
    // printed.
    EXPECT_EQ(printed.size(), 2u);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().resId, 740);

    // The printer hook and the path table outlive this test, while share and printed are local to
    // it, so both are put back.
    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
    gui::PathSettingsTable::Get().Reset();
}

TEST_F(TwItemControllerTest, SendAsEmailComposesTheItemsMail) {
    // A messaging system without an out-box: the mail composer says so.
    mail::RegisterMailServices();
    RuledItem item;
    Make(item, u"e1")->Execute(UString(TwItemController::kSendAsEmail));
    // Done before the checks, so that a failing ASSERT, which returns at once, does not leave the
    // mail services registered for later tests.
    mail::UnregisterMailServices();
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().resId, kNoOutBoxText);
}

TEST_F(TwItemControllerTest, TheContextMenuFollowsTheContainer) {
    RuledItem item;
    const struct {
        const char16_t* path;
        bool shown;
        bool seriesItems;
    } cases[] = {
        {kEvents, true, true},
        {kTasks, true, false},
        {u"Client.Rights.Notes", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.path)));
        // The uid is plain in all three cases, so any difference between the menus comes from the
        // container's path.
        Make(item, u"x1", c.path)->ShowContextMenu(root_->GetWindow(), gui::Point{10, 10});
        const auto popups = gui::test::TakePopupLog();
        ASSERT_EQ(popups.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        std::vector<std::string> commands;
        for (const gui::test::MenuItemRecord& record : popups.front().items) {
            // Records without a command are left out, which leaves the commands in menu order.
            if (!record.command.empty()) commands.push_back(record.command);
        }
        std::vector<std::string> expected{".rox:tw/edit",  ".rox:Cut",   ".rox:Copy",
                                          ".rox:tw/delete", ".rox:tw/print", ".rox:tw/sendasemail"};
        // The series entries stand at the end of the menu for events, even for the plain uid x1;
        // whether they can be used is a matter of their state. The comparison below checks the
        // order as well as the content.
        if (c.seriesItems) {
            expected.push_back(".rox:tw/clonerecurrence");
            expected.push_back(".rox:tw/endrecurrence");
        }
        EXPECT_EQ(commands, expected);
    }
}

}  // namespace
