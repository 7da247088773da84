// The installer that setup runs on the unpacked archive: it copies the
// archive's "install" tree to the target folder (--prefix P, else the key
// "Prefix" of section "Setup" in the response file --response R), adds
// the daemon records of qadmind and qschdled that the daemon profile lacks
// (records that run another installation's programs are taken over only
// when the response file or the person says so),
// loads the custom action isv517tx from the new lib folder and runs it on
// the GUI thread. The tree keeps a record of what the run made: its files
// and folders, and what it changed in the daemon profile.
//
// The tree is copied into a staging folder beside the target and renamed
// into place only when complete: a failed copy leaves no target behind, and
// a failure after it takes back the profile's changes and removes the tree.
// Nothing unpacked is started; only the custom action runs, and it runs
// programs from the new bin folder only.
//
// With "/REMOVE" it removes an installation by its record instead: the
// custom action stops and uninstalls the services, the profile's changes
// are taken back (a value changed since stays), and the files and folders
// the installation made go; what else lies in the tree stays, and so does
// the tree then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SetupInstaller {
public:
    // source: the folder the archive was unpacked into.
    SetupInstaller(std::string source, std::vector<std::string> arguments);

    // 0 when everything worked, else 1 (GetError says why).
    int Run();
    const std::string& GetError() const { return error_; }
    const std::string& GetTarget() const { return target_; }

    // Test support: the copy of the n-th file fails (0: none does).
    static void FailCopyAtForTesting(uint32_t n);

private:
    bool Fail(std::string why);
    bool IsRemoval() const;
    // mustExist: a removal's target; else it must not exist yet.
    bool FindTarget(bool mustExist);
    // The tree of another installation whose programs the daemon records
    // run now (an installation tree that is still there), or empty.
    std::string OtherInstallation();
    // Whether the records may be taken over from another installation: the
    // response file says so, or the person answers yes. Fails (and says
    // why) otherwise, before anything is installed.
    bool MayTakeOverRecords();
    bool CopyTree();
    bool AddDaemonRecords();
    bool RunCustomAction(bool removal);
    bool Remove();
    // A file of the installation's record in the target.
    std::string RecordFile(std::string_view name) const;
    bool SaveFileList(std::string& why) const;

    const std::string source_;
    const std::vector<std::string> arguments_;
    std::string target_;
    std::string responseFile_;
    std::string error_;
    std::vector<std::string> installed_;  // "f PATH" and "d PATH" below the target, as copied
};
