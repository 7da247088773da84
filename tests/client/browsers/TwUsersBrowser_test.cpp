// The users browser as the component of ".component:tw/users": its query on
// the server's own resources container (never "Password"), what it does
// not offer, and an edited name sent as one update.
#include "client/browsers/TwUsersBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/browsers/TwBrowserHeaderBar.h"
#include "client/browsers/TwItemBrowser.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwDispatchRequest.h"
#include "item_browser_support.h"
#include "tests/platform/gui/gui_loop.h"

using namespace item_browser_test;

namespace {

// Opens the browser through the component registry and hands it to frame_, so lookup by URL is
// tested as well. The references returned hold until the frame's component is destroyed or
// replaced.
class UsersBrowserTest : public ItemBrowserTest {
protected:
    // The registry is the process's and never shrinks: one entry will do.
    static void Register() {
        // The initialiser of a function-local static runs on the first call alone, so later tests
        // can call Register() freely.
        static const bool registered = [] {
            RegisterComponentFactory(UString(TwUsersBrowser::kPattern), &TwUsersBrowser::Create);
            return true;
        }();
        (void)registered;
    }
    TwUsersBrowser& Make(const char16_t* url) {
        Register();
        const TwComponentFactory* factory = FindComponentFactory(UString(url));
        EXPECT_NE(factory, nullptr);
        frame_->SetComponent(factory->GetCreator()(*frame_, UString(url)));
        return *dynamic_cast<TwUsersBrowser*>(frame_->GetComponent());
    }
    // Make() and then the server's answer with two users. A test that wants no answer calls Make()
    // itself.
    TwUsersBrowser& Open(const char16_t* url) {
        TwUsersBrowser* browser = &Make(url);
        server_->Send(Records({Record(u"u1", u"ignored", 0x107).Text(u"Name", u"Alice").Text(u"Login", u"alice"),
                               Record(u"u2", u"ignored", 0x107).Text(u"Name", u"Bob").Text(u"Login", u"bob")}));
        RunUntil([&] { return !browser->IsLoading(); });
        return *browser;
    }
};

TEST_F(UsersBrowserTest, UrlWithArgumentsOpensTheSameBrowser) {
    for (const char16_t* url : {u".component:tw/users", u".component:tw/users?x=1"}) {
        SCOPED_TRACE(Narrow(UString(url)));
        // The server object serves both URLs in turn, so the log is cleared for the count of one
        // query to belong to this opening.
        server_->queries.clear();
        TwUsersBrowser& browser = Open(url);
        EXPECT_EQ(Narrow(browser.GetClassName()), "UsersBrowser");
        EXPECT_EQ(Narrow(browser.GetURL()), ".component:tw/users");
        EXPECT_EQ(browser.GetRowModel()->GetRowCount(), 2);
        ASSERT_EQ(server_->queries.size(), 1u);
        const Query& query = server_->queries[0];
        EXPECT_EQ(query.path, "Rights.Resources");
        // The password must not even be asked for, so the check is on the requested names and not
        // on what the browser shows.
        EXPECT_EQ(std::count(query.names.begin(), query.names.end(), "Password"), 0);
        EXPECT_EQ(std::count(query.names.begin(), query.names.end(), "AccessMode"), 1);
        frame_->DestroyComponent();
    }
}

TEST_F(UsersBrowserTest, OffersNoNewEntriesPasteFilterOrStyle) {
    TwUsersBrowser& browser = Open(u".component:tw/users");
    // Compares the whole flag word: cell editing is set and no other flag, such as the one for new
    // entries, is.
    EXPECT_EQ(browser.GetFlags(), TwListBrowser::kFlagCellEditing);
    EXPECT_EQ(browser.GetHeaderBar()->GetNewEntryBrowser(), nullptr);
    // A null result means that nothing in the frame's dispatch chain takes the command.
    for (const char16_t* url : {TwItemBrowser::kPaste, TwItemBrowser::kEditFilters, TwItemBrowser::kEditViews}) {
        EXPECT_EQ(frame_->GetChain().QueryDispatch(TwDispatchRequest(UString(url))), nullptr) << Narrow(UString(url));
    }
    // The column commands are there.
    EXPECT_NE(frame_->GetChain().QueryDispatch(TwDispatchRequest(UString(u".rox:tw/autocolumnsize"))), nullptr);
}

TEST_F(UsersBrowserTest, EditingANameSendsOneUpdate) {
    TwUsersBrowser& browser = Open(u".component:tw/users");
    // Found by key, so the test does not depend on the order in which the two users are listed.
    const uint16_t row = browser.GetRowModel()->FindRowByKey(UString(u"u2"));
    ASSERT_NE(row, TwBrowserRowModel::kNone);
    const uint16_t nameColumn = 1;  // IsAdministrator, Name, Login
    browser.StartCellEdit(nameColumn, row, browser.GetRowModel()->GetNode(row)->item);
    gui::Window editor = browser.GetCellEditor();
    ASSERT_FALSE(editor.IsEmpty());
    editor.SetText("Robert");
    browser.CommitCellEdit();
    ASSERT_EQ(server_->sent.size(), 1u);
    const TwPropertySetUpdate& update = server_->sent[0];
    EXPECT_EQ(update.Type, TwClientDataView::kUpdate);
    EXPECT_EQ(update.Uid, UString(u"u2"));
    // The update carries the changed property alone and not the whole user, so the commit leaves
    // the other fields out of it.
    ASSERT_EQ(update.Values.Count(), 1);
    EXPECT_EQ(update.Values.At(0)->PropertyName, UString(u"Name"));
}

}  // namespace

namespace {

TEST_F(UsersBrowserTest, AServerThatWillNotListItsUsersIsShownAndTheListStaysEmpty) {
    // Set before the browser opens, because the query goes out during opening. Make() is used
    // since Open() would send an answer with two users.
    server_->failQueries = true;
    (void)gui::test::TakeMessageBoxLog();
    TwUsersBrowser& browser = Make(u".component:tw/users");
    test_support::RunGuiFor(10);
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
    // Updates must be switched on again after a failed load, or the box would stay frozen and not
    // repaint.
    EXPECT_TRUE(browser.GetBrowseBox().GetUpdateMode());
    EXPECT_EQ(browser.GetBrowseBox().GetRowCount(), 0);
}

}  // namespace
