// What twserver serves from, and -adduser writes through: the settings of
// CONFIGDIR/twserver.conf, the schedule storage DATADIR/schedule.cal (its
// sub-storage "data", as the client's local calendar keeps it) with the
// class definitions beside it in DATADIR/format.cal, and the schedule server
// on them. A new storage takes its time zones from CONFIGDIR/defcal.txt,
// copied there from the installed resources when missing.
//
// Everything made here (the data folder, the storages and their side files)
// is for its owner only. The storage is opened exclusively: a second process
// gets "in use". Steps go in order (LoadSettings, Open, StartServer,
// FlushServer, CloseServer); the object closes what is still open, the
// server first and the storage last.
#pragma once

#include <string>

#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwServerSettings.h"
#include "platform/tools/ref.h"
#include "platform/tools/storage.h"

class ServerStorage {
public:
    ServerStorage(std::string configDir, std::string dataDir);
    ~ServerStorage();
    ServerStorage(const ServerStorage&) = delete;
    ServerStorage& operator=(const ServerStorage&) = delete;

    // Reads the settings (warnings are reported) and applies the process-wide
    // ones; false with why when they cannot be used. Writes nothing.
    bool LoadSettings(std::string& why);
    const TwServerSettings& GetSettings() const { return settings_; }

    // Provides the default data, makes the data folder when missing and opens
    // the storage and the class definitions; false with why.
    bool Open(std::string& why);
    const std::string& GetStorageFile() const { return storageFile_; }
    const std::string& GetDataDir() const { return dataDir_; }

    // Makes the schedule server on the open storage (port empty: a server
    // only this process reaches, which still makes and repairs the storage
    // as a served one); null with why when it cannot be served.
    TwScheduleServer* StartServer(const std::string& port, std::string& why);
    // Waits until the work queued is done and writes the options; false when
    // they could not be stored (each problem reported).
    bool FlushServer();
    // Lets the server go: its containers are saved and closed.
    void CloseServer();

private:
    const std::string configDir_;
    std::string dataDir_;
    std::string storageFile_;
    TwServerSettings settings_;
    tools::Ref<tools::Storage> root_;
    tools::Ref<tools::Storage> data_;
    bool formatManager_ = false;
    tools::Ref<TwScheduleServer> server_;
};
