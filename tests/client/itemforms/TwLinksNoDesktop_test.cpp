// Without the desktop (a mode that, once set, stays for the process: this
// program runs alone) the links show no images and no sounds are offered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "client/forms/FmxControl.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwLinksListBox.h"
#include "client/session/TwClientFolders.h"
#include "itemforms_test_support.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/path_settings.h"

namespace itemforms_test {
namespace {

// Opens the form of an event that has one link, reads the list box behind the links page, then
// fills the sound list from a share folder made for the purpose. The no-desktop mode is set before
// the form is opened, so the form is built and loaded under it.
class TwLinksNoDesktopTest : public ItemFormTest {};

TEST_F(TwLinksNoDesktopTest, EntriesHaveNoImagesAndTheSoundsStayEmpty) {
    SetNoDesktopMode();
    TwEvent event;
    event.Uid = UString(u"e1");
    event.Title = UString(u"Dentist");
    event.TimeZoneUid = UString(u"UTC");
    event.Owner.ResourceUid.Set(AliceUrl());
    TwLink* link = event.EditExtra().Links.Append();
    link->Name = UString(u"a");
    link->URL = UString(u"http://a.example/");
    Insert(*viewA_, u"a", event);
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    auto* content = dynamic_cast<TwEventFormularContent*>(form->GetContent());
    ASSERT_NE(content, nullptr);
    TwLinksListBox* list = content->GetLinksWindow();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetWindow().GetNodeCount(), 1u);
    EXPECT_FALSE(list->GetWindow().HasNodeImage(1));

    const std::filesystem::path share = std::filesystem::path(home_) / "share";
    std::filesystem::create_directories(share / "sounds");
    std::ofstream(share / "sounds" / "gong.wav") << "x";
    // The path table is shared by the process, so the former share path is kept and put back
    // before the last check. The optional also carries the case where no path was set.
    gui::PathSettingsTable& paths = gui::PathSettingsTable::Get();
    const std::optional<std::string> saved = paths.GetPath(gui::kPathShare);
    paths.SetPath(gui::kPathShare, share.string());
    // A real sound file lies in the folder by now, so zero entries come from the mode and not from
    // an empty folder.
    content->FillSounds();
    paths.SetPath(gui::kPathShare, saved);
    EXPECT_EQ(gui::ComboBox::From(content->FindControl(u"!Sound")->GetWindow(true)).GetEntryCount(), 0);
}

}  // namespace
}  // namespace itemforms_test
