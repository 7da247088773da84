// The session singleton and its configuration file: defaults, loading,
// passwords kept scrambled inside the record, atomic saves, damaged files set
// aside, the mail receiver's options and the hooks it installs.
#include "client/session/TwClientSession.h"
#include "core/dataview/TwScheduleServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/forms/FmxFormServices.h"
#include "client/options/TwOptionsProvider.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwMailReceiver.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/session/TwServerPasswords.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwResId.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/path_settings.h"
#include "platform/tools/storage.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

// Behaves as the mail layer's receiver does: a disabled one keeps no in-tray.
class FakeReceiver final : public TwMailReceiver {
public:
    // The count lives in the test's own variable because the maker hands ownership of the receiver
    // away, so the test keeps no pointer through which to ask how often options were applied.
    explicit FakeReceiver(int& applied) : applied_(applied) {}
    void SetReceiveOptions(const TwReceiveProtocolOptions& options) override {
        ++applied_;
        options_ = options;
        // Clears only the receiver's own copy. A session that took its options back from a
        // disabled receiver would lose the configured in-trays, which is what
        // ADisabledReceiverLeavesTheConfiguredInTrays checks.
        if (!options_.Enable) options_.Intrays.Clear();
    }
    const TwReceiveProtocolOptions& GetReceiveOptions() const override { return options_; }

private:
    int& applied_;
    TwReceiveProtocolOptions options_;
};

// The list gives its entries out untyped, so the cast holds only while they are UString objects.
// Narrow strings let a test compare the whole list, order included, in one expectation.
std::vector<std::string> Intrays(const TwReceiveProtocolOptions& options) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < options.Intrays.Count(); ++i)
        out.push_back(binding::Narrow(*static_cast<const UString*>(options.Intrays.GetObject(i))));
    return out;
}

// Gives each test an empty temporary folder as the configuration folder. The session is a
// singleton made by the first Get, so a test must write its file, set hooks or change paths before
// that call, or call Release and start again.
class TwClientSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    // The paths and the zone must be in place before a test first calls Get, because the session
    // reads its file and fills in its defaults from them.
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        // The local calendar too, never the user's own beside other tests.
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
        // A system in Berlin: a new configuration takes its zone.
        tz_.emplace("TZ", "Europe/Berlin");
    }
    // The failure switch, the hooks and the path table are process-wide and outlive a session, so
    // each is put back here or it would reach the next test. The paths are reset last, so the
    // session is still released with the temporary folder in force.
    void TearDown() override {
        tz_.reset();
        TwClientSession::Release();
        TwClientSession::FailSavesForTest(false);
        TwHookRegistry::Get().SetMailReceiverMaker(nullptr);
        TwHookRegistry::Get().SetFolderDialog(nullptr);
        gui::PathSettingsTable::Get().Reset();
    }

    // Built from the temporary folder, not from the path settings. A test that points the
    // configuration path elsewhere has to spell out its own file name.
    std::string ConfigFile() const { return folder.In("schedule.cfg"); }

    // Optional, so that the changed zone can begin in SetUp and end in TearDown instead of lasting
    // as long as the fixture object.
    std::optional<test_support::ScopedEnvironment> tz_;

    // A fresh session reading the file anew.
    static TwOptions& Reload() {
        // Unsaved changes go with the old session, and so does its options record: a reference
        // taken from GetOptions before this call must not be used after it.
        TwClientSession::Release();
        return TwClientSession::Get().GetOptions();
    }

    // The bytes of a stream of the configuration file; empty when absent.
    std::vector<uint8_t> StreamBytes(const char* name) const {
        tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
        // EXPECT rather than ASSERT, since the fatal form returns without a value and so compiles
        // only in functions returning void.
        EXPECT_EQ(storage->Open(ConfigFile(), tools::kStorageRead), tools::kStorageOk);
        tools::Ref<tools::StorageStream> stream;
        // An absent stream and an empty one give the same result, so an empty answer shows that a
        // stream holds nothing, not that it is gone.
        if (storage->OpenStream(name, tools::kStorageRead, stream) != tools::kStorageOk) return {};
        std::vector<uint8_t> bytes(stream->GetSize());
        if (!bytes.empty()) {
            EXPECT_EQ(stream->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
        }
        return bytes;
    }

    // Writes a configuration file whose "config" stream holds bytes.
    void WriteConfigStream(const std::vector<uint8_t>& bytes) const {
        // Opening without a mode also works when there is no file yet, which is how most callers
        // use it. A failed ASSERT leaves only this helper; the calling test runs on.
        tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
        ASSERT_EQ(storage->Open(ConfigFile()), tools::kStorageOk);
        tools::Ref<tools::StorageStream> stream;
        ASSERT_EQ(storage->OpenStream("config", tools::kStorageWrite, stream), tools::kStorageOk);
        // With no bytes the stream is still created and stays at length zero, the case
        // AnEmptyConfigStreamActsAsAMissingOne needs.
        if (!bytes.empty()) stream->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_TRUE(stream->Close());
    }

    // Adds a stream named name to the configuration file, filled by fill.
    void AddStream(const char* name, const std::function<void(tools::StorageStream&)>& fill) const {
        // Opens the file that WriteConfigStream left and keeps its streams, so a test calls that
        // one first and then adds the password streams beside "config".
        tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
        ASSERT_EQ(storage->Open(ConfigFile()), tools::kStorageOk);
        tools::Ref<tools::StorageStream> stream;
        ASSERT_EQ(storage->OpenStream(name, tools::kStorageWrite, stream), tools::kStorageOk);
        fill(*stream);
        ASSERT_TRUE(stream->Close());
    }

    // The whole configuration file as it lies on disk.
    std::string FileBytes() const {
        // A missing file gives an empty string, in which no password would be found. Tests that
        // search the result therefore save or write the file first.
        std::ifstream in(ConfigFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // True when bytes hold text as UTF-8 or as UTF-16 of either order.
    static bool HoldsInClear(const std::string& bytes, std::string_view text) {
        // For "Ab" the two wide forms are 41 00 62 00 and 00 41 00 62. Each char becomes one
        // UTF-16 unit, so the text must be plain ASCII; other characters would be searched for in
        // a wrong form.
        std::string little;
        std::string big;
        for (const char c : text) {
            little += c;
            little += '\0';
            big += '\0';
            big += c;
        }
        for (const std::string& form : {std::string(text), little, big}) {
            if (bytes.find(form) != std::string::npos) return true;
        }
        return false;
    }

    // Gives the bare options record, the content of the "config" stream, and not a whole
    // configuration file. Tests pass it to WriteConfigStream to make a file without going through
    // a session.
    static std::vector<uint8_t> RecordBytes(const TwOptions& options) {
        tools::MemoryStream stream;
        EXPECT_TRUE(TwObjectStream::Write(options, stream));
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
    }

    // Expects one local server with one calendar, and the two environments with events as the
    // default. The zone it expects is the one SetUp puts into TZ, so it fits only sessions created
    // while that setting holds.
    static void ExpectDefaults(const TwOptions& options) {
        ASSERT_EQ(options.CalendarServers.Count(), 1);
        const TwCalendarServerPath& local = *options.CalendarServers.At(0);
        EXPECT_TRUE(local.Uid.IsEmpty());
        EXPECT_TRUE(local.ServerURL.IsEmpty());
        // Compared with the resource text instead of a literal, so the check does not depend on
        // the language. The next expectation is needed because a resource that failed to load
        // would make both sides empty and equal.
        EXPECT_EQ(local.Name, TwResId(TwClientSession::kLocalServerName).LoadUString());
        EXPECT_FALSE(local.Name.IsEmpty());
        ASSERT_EQ(local.Calendars.Count(), 1);
        EXPECT_EQ(local.Calendars.At(0)->ShowAlarms, 1);
        EXPECT_TRUE(local.Calendars.At(0)->CalendarUid.IsEmpty());
        const TwEnvironmentOptions* tasks = options.FindEnvironment(u"tasks");
        const TwEnvironmentOptions* events = options.FindEnvironment(u"events");
        ASSERT_NE(tasks, nullptr);
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(tasks->Name, TwResId(TwClientSession::kTaskEnvironmentName).LoadUString());
        EXPECT_EQ(events->Name, TwResId(TwClientSession::kEventEnvironmentName).LoadUString());
        EXPECT_EQ(options.DefaultEnvironmentUid, UString(u"events"));
        EXPECT_EQ(options.DefaultEnvironment.Name, events->Name);
        EXPECT_EQ(options.TimeZoneUid, UString(u"CET(Europe/Berlin)"));
        // The GUI setting counts the week's days from zero and the options count them from one: a
        // Monday locale gives 0 there and 1 here.
        EXPECT_EQ(options.FirstWeekDay, gui::Settings::GetInternational().firstWeekday + 1);
        EXPECT_GT(options.Templates.TaskFilterOptionsTemplates.Count(), 0);
    }

    // Made before SetUp and destroyed after TearDown, so the folder is still there when the
    // session is released.
    test_support::TempFolder folder{"twsession"};
};

TEST_F(TwClientSessionTest, WithoutAFileTheDefaultsAreUsedAndNothingIsWritten) {
    TwClientSession& session = TwClientSession::Get();
    TwOptions& options = session.GetOptions();
    ExpectDefaults(options);
    EXPECT_EQ(gui::Settings::GetInternational().firstWeekday, 0);  // the tests' locale starts on Monday
    // Both calls must give the same objects again, since callers change the options through the
    // returned reference and save them later through Get.
    EXPECT_EQ(&session.GetOptions(), &options);
    EXPECT_EQ(&TwClientSession::Get(), &session);
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

// The stream is there but holds zero bytes, which is neither a missing file nor a broken record.
// It must still end in the full set of defaults.
TEST_F(TwClientSessionTest, AnEmptyConfigStreamActsAsAMissingOne) {
    WriteConfigStream({});
    ExpectDefaults(TwClientSession::Get().GetOptions());
}

// The stored record has no servers or environments, and its zone and first weekday differ from the
// defaults. Defaults merged into a loaded record would show up as a count above zero or as a
// changed value.
TEST_F(TwClientSessionTest, AStoredRecordIsLoadedAsStored) {
    TwOptions stored;
    stored.TimeZoneUid = u"UTC";
    stored.FirstWeekDay = 7;
    WriteConfigStream(RecordBytes(stored));
    const TwOptions& options = TwClientSession::Get().GetOptions();
    EXPECT_EQ(options.CalendarServers.Count(), 0);  // no default server added
    EXPECT_EQ(options.Environments.Count(), 0);
    EXPECT_EQ(options.TimeZoneUid, UString(u"UTC"));
    EXPECT_EQ(options.FirstWeekDay, 7);
}

TEST_F(TwClientSessionTest, ChangesReachTheFileOnlyThroughASave) {
    TwClientSession::Get().GetOptions().TimeZoneUid = u"unsaved";
    // Reload releases the session while its options say "unsaved". Getting the default zone back
    // shows that a release does not save by itself.
    EXPECT_EQ(Reload().TimeZoneUid, UString(u"CET(Europe/Berlin)"));
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
    TwClientSession::Get().GetOptions().TimeZoneUid = u"saved";
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    EXPECT_EQ(Reload().TimeZoneUid, UString(u"saved"));
}

TEST_F(TwClientSessionTest, AFirstSaveMakesTheConfigurationFolder) {
    // Two folder levels are missing here, so making only the last one would not be enough. The
    // path is changed before the first Get, and ConfigFile() does not follow it.
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.In("new/quorvel"));
    TwClientSession::Get().GetOptions().TimeZoneUid = u"saved";
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    EXPECT_TRUE(std::filesystem::exists(folder.In("new/quorvel/schedule.cfg")));
    EXPECT_EQ(Reload().TimeZoneUid, UString(u"saved"));
}

TEST_F(TwClientSessionTest, PasswordsAreKeptScrambledInsideTheRecord) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    // The default local server stands at index 0 and the remote one is appended at index 1. They
    // get different passwords, so that a mix-up of the order on loading would be seen.
    ASSERT_EQ(options.CalendarServers.Count(), 1);
    TwCalendarServerPath* remote = options.CalendarServers.Append();
    remote->ServerURL = u"rox://127.0.0.1:4242";
    remote->Password = u"Secret1";
    options.CalendarServers.At(0)->Password = u"Local-Pass";
    ASSERT_TRUE(TwClientSession::Get().SetSmtpPassword(u"Mail-Word"));  // saves

    // The first two names are the streams that hold passwords in clear, and they must stay empty.
    // The third must have content, which shows that the mail password was stored at all.
    EXPECT_TRUE(StreamBytes("passwords").empty());
    EXPECT_TRUE(StreamBytes("smtp-password").empty());
    EXPECT_FALSE(StreamBytes("smtp-secret").empty());
    // The raw file is searched, not single streams, so a password left in clear in any stream, the
    // record itself included, would be found.
    const std::string file = FileBytes();
    for (const char* password : {"Secret1", "Local-Pass", "Mail-Word"}) {
        SCOPED_TRACE(password);
        EXPECT_FALSE(HoldsInClear(file, password));
    }
    struct stat status {};
    ASSERT_EQ(::stat(ConfigFile().c_str(), &status), 0);
    // The mask drops the file type bits that stat also puts into the mode. What remains must be
    // read and write for the owner and nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    test_support::DiagnosticRecorder diagnostics;
    // From here on options and remote belong to a released session; only the new reference may be
    // used. The recorder is made first so that a failed load can explain itself in the message
    // below.
    const TwOptions& again = Reload();
    ASSERT_EQ(again.CalendarServers.Count(), 2) << testing::PrintToString(diagnostics.Take());
    EXPECT_EQ(again.CalendarServers.At(0)->Password, UString(u"Local-Pass"));
    EXPECT_EQ(again.CalendarServers.At(1)->Password, UString(u"Secret1"));
    EXPECT_EQ(again.CalendarServers.At(1)->ServerURL, UString(u"rox://127.0.0.1:4242"));
    EXPECT_EQ(TwClientSession::Get().GetSmtpPassword(), UString(u"Mail-Word"));
}

TEST_F(TwClientSessionTest, AFileWithThePasswordsInClearStreamsIsTakenOver) {
    // Builds the layout with passwords beside the record: one server without a password in
    // "config", and a list of one password in each clear stream. The number in "passwords" has to
    // match the number of servers, or the file counts as damaged.
    TwOptions stored;
    stored.CalendarServers.Append();
    WriteConfigStream(RecordBytes(stored));
    for (const auto& [name, password] : {std::pair{"passwords", u"Secret1"}, std::pair{"smtp-password", u"Mail-Word"}}) {
        const UString text(password);
        AddStream(name, [&text](tools::StorageStream& stream) {
            ASSERT_TRUE(TwServerPasswords::Write(stream, {text}));
        });
    }
    // Shows that the search does find a password lying in clear in such a file. Without this the
    // later checks for its absence could pass for a wrong reason.
    ASSERT_TRUE(HoldsInClear(FileBytes(), "Secret1"));
    const TwOptions& options = TwClientSession::Get().GetOptions();
    ASSERT_EQ(options.CalendarServers.Count(), 1);
    EXPECT_EQ(options.CalendarServers.At(0)->Password, UString(u"Secret1"));
    EXPECT_EQ(TwClientSession::Get().GetSmtpPassword(), UString(u"Mail-Word"));
    // The next save keeps them scrambled and drops the clear streams.
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    EXPECT_TRUE(StreamBytes("passwords").empty());
    EXPECT_TRUE(StreamBytes("smtp-password").empty());
    EXPECT_FALSE(HoldsInClear(FileBytes(), "Secret1"));
    EXPECT_FALSE(HoldsInClear(FileBytes(), "Mail-Word"));
    EXPECT_EQ(Reload().CalendarServers.At(0)->Password, UString(u"Secret1"));
    EXPECT_EQ(TwClientSession::Get().GetSmtpPassword(), UString(u"Mail-Word"));
}

TEST_F(TwClientSessionTest, AFileOthersCanReadIsReported) {
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    // Mode 0644 adds read access for group and others to the 0600 a save leaves. Loading must
    // report that, and the next save must bring the file back to 0600.
    ASSERT_EQ(::chmod(ConfigFile().c_str(), 0644), 0);
    test_support::DiagnosticRecorder diagnostics;
    (void)Reload();
    EXPECT_TRUE(diagnostics.Holds("other users")) << testing::PrintToString(diagnostics.Take());
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    struct stat status {};
    ASSERT_EQ(::stat(ConfigFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(TwClientSessionTest, AFailedSaveKeepsTheOldFile) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    options.TimeZoneUid = u"saved";
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    // Memory now says "lost" while the file says "saved", so the value read after the failed save
    // tells which of the two reached the disk.
    options.TimeZoneUid = u"lost";
    TwClientSession::FailSavesForTest(true);
    test_support::DiagnosticRecorder diagnostics;
    EXPECT_FALSE(TwClientSession::Get().SaveOptions());
    EXPECT_TRUE(diagnostics.Holds("could not be saved"));
    // The switch is static, so it stays on across sessions until it is turned off.
    TwClientSession::FailSavesForTest(false);
    EXPECT_EQ(Reload().TimeZoneUid, UString(u"saved"));
    // Nothing of the failed save is left beside the file.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // The whole listing is compared, so a leftover temporary file would fail the test whatever its
    // name.
    EXPECT_EQ(names, std::vector<std::string>{"schedule.cfg"});
}

TEST_F(TwClientSessionTest, AFailedSaveOfACommandIsToldWithItsReasonAfterTheCommand) {
    (void)TwClientSession::Get().GetOptions();
    (void)gui::test::TakeMessageBoxLog();
    TwClientSession::FailSavesForTest(true);
    // The failure is returned at once, but the message box is not shown inside the call. The log
    // is therefore still empty below and holds the box only after the GUI loop has run.
    EXPECT_FALSE(TwClientSession::Get().SaveOptionsOrTell());
    TwClientSession::FailSavesForTest(false);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    test_support::RunGuiFor(10);
    // Taking the log also empties it, so the last check of this test sees only what the successful
    // save might have added.
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwClientSession::kSaveFailedText);
    // The text must name both the file and the cause, here the one the test switch gives, so that
    // the user learns more than that something failed.
    EXPECT_NE(boxes[0].text.find(ConfigFile()), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("saves are made to fail"), std::string::npos) << boxes[0].text;
    // A save that works says nothing.
    EXPECT_TRUE(TwClientSession::Get().SaveOptionsOrTell());
    test_support::RunGuiFor(10);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(TwClientSessionTest, ADamagedFileIsSetAsideAndNeverWrittenOver) {
    TwOptions withPassword;
    // The same password text is used again in the last case, and no diagnostic may contain it,
    // whichever way the file is damaged.
    withPassword.CalendarServers.Append()->Password = u"hidden-secret";
    const struct {
        const char* name;
        // Held as a function so that each damaged file is written just before it is loaded; all
        // cases use the same file name.
        std::function<void()> write;
    } cases[] = {
        {"not a storage", [this] { folder.Write("schedule.cfg", std::string(4096, 'x')); }},
        {"a broken record", [this] { WriteConfigStream({0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF}); }},
        {"passwords not matching the servers",
         [&] {
             WriteConfigStream(RecordBytes(withPassword));
             // two passwords, one server, and no bytes of them
             AddStream("passwords", [](tools::StorageStream& stream) { stream.WriteUInt16(2); });
         }},
        {"an SMTP password stream cut short",
         [&] {
             WriteConfigStream(RecordBytes(TwOptions()));
             AddStream("smtp-password", [](tools::StorageStream& stream) {
                 stream.WriteUInt16(1);
                 stream.WriteUInt16(40);  // forty units said, two there
                 stream.WriteUInt16(0x41);
             });
         }},
        {"a scrambled SMTP password with bytes behind it",
         [&] {
             WriteConfigStream(RecordBytes(TwOptions()));
             AddStream("smtp-secret", [](tools::StorageStream& stream) {
                 const UString password(u"hidden-secret");
                 // Header and password are written in the valid form, and only the two zero bytes
                 // after them are wrong. A reader that stopped after the password would accept
                 // this file.
                 TwObjectStream::WriteObjectHeader(stream, TwClientSession::kSmtpSecretVersion);
                 ASSERT_TRUE(TwObjectStream::WriteValue(GetUStringType(), TwPropertyFlags::kProtected, &password, stream));
                 stream.WriteUInt16(0);
             });
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        // Files set aside by earlier cases stay in the folder, so the names count up: the first
        // case gives ".bad", the second ".bad1" and the fifth ".bad4". A case that set nothing
        // aside would shift the names of those after it.
        const std::string aside = ConfigFile() + ".bad" + (n == 0 ? std::string() : std::to_string(n));
        ++n;
        std::string damaged;
        {
            // The bytes must be read before Reload, which moves the file away. They are compared
            // later with the one set aside, which has to be identical.
            std::ifstream in(ConfigFile(), std::ios::binary);
            damaged.assign(std::istreambuf_iterator<char>(in), {});
        }
        test_support::DiagnosticRecorder diagnostics;
        ExpectDefaults(Reload());
        // The two SMTP cases have a readable record, yet the whole file counts as damaged: the
        // options are defaults and no mail password is taken from it.
        EXPECT_TRUE(TwClientSession::Get().GetSmtpPassword().IsEmpty());
        EXPECT_TRUE(diagnostics.Holds(aside)) << testing::PrintToString(diagnostics.Take());
        for (const std::string& text : diagnostics.Take()) EXPECT_EQ(text.find("hidden-secret"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
        std::ifstream in(aside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
        // A save writes a new file; the one set aside stays.
        ASSERT_TRUE(TwClientSession::Get().SaveOptions());
        EXPECT_TRUE(std::filesystem::exists(aside));
        TwClientSession::Release();
        // The next case must start without a file. WriteConfigStream and AddStream open whatever
        // is there, so streams of the file just saved would otherwise mix with the damaged ones.
        std::filesystem::remove(ConfigFile());
    }
}

TEST_F(TwClientSessionTest, AFileThatCannotBeOpenedIsNeitherMovedNorWrittenOver) {
    // A directory under the file's name makes opening fail without any content being damaged. The
    // session must then use defaults, refuse to save and leave the thing in place, without making
    // a ".bad" copy.
    std::filesystem::create_directory(ConfigFile());  // not a file at all
    test_support::DiagnosticRecorder diagnostics;
    ExpectDefaults(TwClientSession::Get().GetOptions());
    EXPECT_TRUE(diagnostics.Holds("cannot be read"));
    EXPECT_FALSE(TwClientSession::Get().SaveOptions());
    EXPECT_TRUE(std::filesystem::is_directory(ConfigFile()));
    EXPECT_FALSE(std::filesystem::exists(ConfigFile() + ".bad"));
}

TEST_F(TwClientSessionTest, ADisabledReceiverLeavesTheConfiguredInTrays) {
    {
        // Kept in its own block because the reference dies with the Release at the end of it.
        TwOptions& options = TwClientSession::Get().GetOptions();
        for (const char16_t* tray : {u"a", u"b"}) {
            const UString text(tray);
            options.EMailReceiveOptions.Intrays.Insert(options.EMailReceiveOptions.Intrays.Count(), &text);
        }
        options.EMailReceiveOptions.Enable = 0;
        ASSERT_TRUE(TwClientSession::Get().SaveOptions());
        TwClientSession::Release();
    }
    int applied = 0;
    // The maker must be registered while no session exists: the session asks for its receiver when
    // it is created, as the count of 1 straight after Get shows.
    TwHookRegistry::Get().SetMailReceiverMaker([&applied] { return std::make_unique<FakeReceiver>(applied); });
    TwClientSession& session = TwClientSession::Get();
    EXPECT_EQ(applied, 1);
    // This is a reference into the session's own options and not a copy, so it follows later
    // changes. The two option sets below are copies for that reason.
    const TwReceiveProtocolOptions& configured = session.GetOptions().EMailReceiveOptions;
    EXPECT_EQ(configured.Enable, 0);
    // The fake has cleared its own in-trays by now. The configured ones must still be there, or
    // enabling the receiver later would start it with an empty list.
    EXPECT_EQ(Intrays(configured), (std::vector<std::string>{"a", "b"}));

    TwReceiveProtocolOptions same = configured;
    session.SetMailReceiveOptions(same);
    EXPECT_EQ(applied, 1);  // equal options: nothing to do

    TwReceiveProtocolOptions enabled = configured;
    enabled.Enable = 1;
    // Only Enable differs from the current options, which is enough for the receiver to be given
    // them again: the count goes from 1 to 2, and the in-trays come along.
    session.SetMailReceiveOptions(enabled);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(session.GetOptions().EMailReceiveOptions.Enable, 1);
    EXPECT_EQ(Intrays(session.GetOptions().EMailReceiveOptions), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TwClientSessionTest, TheSessionServesTheLowerLayersHooksWhileItExists) {
    TwClientSession::Release();
    EXPECT_EQ(TwOptionsProvider::Get(), nullptr);
    TwClientSession& session = TwClientSession::Get();
    TwOptionsProvider* provider = TwOptionsProvider::Get();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetOptions(), &session.GetOptions());
    ASSERT_NE(FmxFormServices::Get(), nullptr);
    // Set after the services were installed, so the expected 7 shows that they read the session's
    // options at the time of the call and not a value kept from its creation.
    session.GetOptions().FirstWeekDay = 7;
    EXPECT_EQ(FmxFormServices::Get()->GetFirstWeekDay(), 7);
    // The kind tables the option records title columns with.
    for (const char16_t* kind : {u"Task", u"Event", u"Participant", u"task"}) {
        EXPECT_EQ(provider->GetItemKindNameTable(UString(kind)),
                  TwPropertyValueTexts::GetItemKindNameTable(UString(kind)));
    }
    // Calendar URLs come from the session's configuration: here its local
    // server, the default server path, on the local server's host.
    TwEnvironmentOptions environment;
    // The empty server uid is that of the default local server, so the URL has to be worked out
    // from the session and not from the environment alone.
    environment.CalendarServerUid = UString();
    environment.CalendarName = u"alice";
    UString url;
    environment.GetCalendarUrl(url);
    const tools::Ref<TwScheduleServer> local = session.GetLocalServer();
    ASSERT_TRUE(local);
    ASSERT_FALSE(local->GetHostName().IsEmpty());
    EXPECT_EQ(binding::Narrow(url), ".schedule://alice@" + binding::Narrow(local->GetHostName()) + "/") << binding::Narrow(url);
    // The core reads the client's path settings, the client settings file's
    // entries among them.
    const tools::PathSettings* paths = tools::GetPathSettings();
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths->GetPath(gui::kPathConfiguration), folder.Text());

    // The folder dialog of the layer above, through the registry.
    TwEnvironmentOptions* created = nullptr;
    // The dialog notes which environment it was offered and returns 1, which lets the new
    // environment be kept. It holds created by reference, and TearDown takes the dialog out of the
    // registry again.
    TwHookRegistry::Get().SetFolderDialog([&](TwOptionsProvider::FolderKind kind, TwEnvironmentOptions& environment,
                                              TwOptions&) {
        EXPECT_EQ(kind, TwOptionsProvider::FolderKind::kEvent);
        created = &environment;
        return 1;
    });
    // The call itself sets created. EXPECT_EQ takes its arguments by reference, so the pointer is
    // read only after the call has run; the next line rules out that both are null.
    EXPECT_EQ(session.GetOptions().NewEventEnvironment(true, std::nullopt, std::nullopt), created);
    EXPECT_NE(created, nullptr);

    TwClientSession::Release();
    TwClientSession::Release();  // a second release does nothing
    EXPECT_EQ(TwOptionsProvider::Get(), nullptr);
    EXPECT_EQ(FmxFormServices::Get(), nullptr);
    // GetIfExists is used because Get would make a new session, and with it install the hooks
    // again.
    EXPECT_EQ(TwClientSession::GetIfExists(), nullptr);
}

}  // namespace
