// In one process with tw517tx, twc517tx and tcx517tx loaded, each library's
// GetVersionInfo is its own and gives its own record (build numbers 4212,
// 4191 and 4136), and tw517tx's other entry points are found by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/remote/GetVersionInfo.h"

namespace {

using RecordFunction = std::unique_ptr<TwVersionRecord> (*)();
using TraceRecordFunction = char* (*)();

// C++ names as the libraries export them.
constexpr char kGetVersionInfo[] = "_Z14GetVersionInfov";
// These are mangled names, as dlsym looks up the exported symbol as it is spelled. A change to a
// function's name or parameter types changes the symbol, and the string here has to follow.
constexpr char kExitClientLibrary[] = "_Z17ExitClientLibraryv";
constexpr char kWriteRegEntry[] = "_Z23exService_writeRegEntryP12XRegistryKey";

class Library {
public:
    // RTLD_LOCAL keeps a library's symbols out of the global scope, so the equal GetVersionInfo
    // names do not answer for one another. RTLD_NODELETE leaves the code mapped after dlclose.
    explicit Library(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // The handle has one owner; a copy would close it a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    void* Find(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }
    bool IsOpen() const { return handle_ != nullptr; }

private:
    void* handle_;
};

// The build number is read as text from its offset up to the terminating null.
std::string BuildNumber(const char* record) { return std::string(record + kTwVersionBuildOffset); }

TEST(Tw517txExportsTest, EachLibraryGivesItsOwnVersionRecord) {
    const Library client(TW_TW517TX_PATH);
    const Library core(TW_TWC517TX_PATH);
    const Library trace(TW_TCX517TX_PATH);
    ASSERT_TRUE(client.IsOpen()) << dlerror();
    ASSERT_TRUE(core.IsOpen()) << dlerror();
    ASSERT_TRUE(trace.IsOpen()) << dlerror();

    const auto clientRecord = reinterpret_cast<RecordFunction>(client.Find(kGetVersionInfo));
    const auto coreRecord = reinterpret_cast<RecordFunction>(core.Find(kGetVersionInfo));
    // This library exports the function under its plain C name, and the record comes back as a raw
    // buffer that the caller releases with free.
    const auto traceRecord = reinterpret_cast<TraceRecordFunction>(trace.Find("GetVersionInfo"));
    ASSERT_NE(clientRecord, nullptr);
    ASSERT_NE(coreRecord, nullptr);
    ASSERT_NE(traceRecord, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(clientRecord), reinterpret_cast<void*>(coreRecord));

    // The record is a temporary that lives to the end of the statement; BuildNumber copies the
    // text out before it goes.
    EXPECT_EQ(BuildNumber(clientRecord()->data()), "4212");
    EXPECT_EQ(BuildNumber(coreRecord()->data()), "4191");
    char* traced = traceRecord();
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(BuildNumber(traced), "4136");
    std::free(traced);

    EXPECT_NE(client.Find(kExitClientLibrary), nullptr);
    EXPECT_NE(client.Find(kWriteRegEntry), nullptr);
    EXPECT_EQ(client.Find("_Z18StartClientLibraryv"), nullptr) << "the start is the library's own";
}

}  // namespace
