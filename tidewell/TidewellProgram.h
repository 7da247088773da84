// The tidewell program: the desktop stand-in that hosts the client library.
// Plain, it shows the desktop window and loads schedule components there
// ("--load URL"); "--standalone" runs the library without the desktop and
// opens a schedule window on the default server. "--server URL" (or
// "ServerURL" in "tidewell.ini") names the server of the default entry.
// Other words are the library's command line. It ends with its last window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/tools/program_arguments.h"

class LocalDataView;
class TidewellDesktopWindow;
class TwRootFrame;
class TwStandaloneWindow;
struct TwCalendarServerPath;

const tools::ProgramDescription& DescribeTidewell();

// What every title of the program's windows ends with.
inline constexpr char kTitleEnd[] = " - Tidewell";
// The title of a window on path's server: "ann on 127.0.0.1:7117 - Tidewell"
// (the user logged in through view, else the one configured), or the local
// calendar's name.
std::string ServerWindowTitle(const TwCalendarServerPath& path, const LocalDataView* view);
// The same for the server and the view of frame.
std::string ServerWindowTitle(const TwRootFrame& frame);

// The plain start: the desktop, the loader for ".component:tw/" URLs and
// the library; the desktop window is shown where it was last and, with url,
// loads it.
std::unique_ptr<TidewellDesktopWindow> OpenDesktop(const std::string& url);
// Keeps where the window is for the next start and stops what OpenDesktop
// started (the desktop's end stops the library).
void CloseDesktop(std::unique_ptr<TidewellDesktopWindow> window);
// The no-desktop start: the library, then one schedule window shown on the
// default environment and the default server with the combined view. Null,
// with no window, when the user cancelled the server's login.
TwStandaloneWindow* OpenStandalone();

// Points the configuration's default server entry (the one with the empty
// Uid) at url, else at "ServerURL" of the client settings ("tidewell.ini");
// with neither it stays as configured (the local calendar by default).
void ApplyServerURL(const std::string& url);

// Holds the configuration folder for this program while the object lives;
// a second tidewell on the same folder is refused (two would write one
// configuration file over each other).
class TidewellFolderLock {
public:
    static constexpr char kLockName[] = "tidewell.lock";

    TidewellFolderLock() = default;
    ~TidewellFolderLock();
    TidewellFolderLock(const TidewellFolderLock&) = delete;
    TidewellFolderLock& operator=(const TidewellFolderLock&) = delete;

    // False, with the one line to show in why, when another program holds
    // the folder; true also when there is no folder to hold.
    [[nodiscard]] bool Acquire(std::string& why);

private:
    int descriptor_ = -1;
};

// "help DIR": the library writes the help ids and the program ends.
bool IsHelpCommandLine(const std::vector<std::string>& operands);

// Runs the program on parsed arguments until its window closes; the exit code.
int RunTidewell(const tools::ProgramArguments& arguments);

// Takes group and other access off the configuration folder, its files and
// its folders' files (a calendar and passwords are the user's alone); one
// warning line says when anything was open to others.
void RepairConfigurationModes();

// Copies the installation's user template ("defuser.txt" beside the
// resource files) into the configuration folder when that has none; an
// existing template is the user's and stays. Problems are reported, never
// raised.
void ProvideUserTemplate();

// The installation's default time zones (kDefaultCalendarName beside the
// resource files) go into the configuration folder when that has none: the
// local calendar takes its zones from there whenever it has none, a new
// one and one made before alike. Problems are reported, never raised.
void ProvideDefaultCalendar();
