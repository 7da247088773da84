// Helpers of the option record tests: streaming a record to bytes and back,
// a name table built in memory, and an older class version kept by a format
// manager in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dataview/TwFormatManager.h"
#include "core/remote/TwResourcePair.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/resource_body.h"
#include "tests/support/test_support.h"

namespace optionstest {

inline std::vector<uint8_t> WriteRecord(const TwObject& record) {
    tools::MemoryStream stream;
    EXPECT_TRUE(TwObjectStream::Write(record, stream));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
}

// Reads bytes over record through its class, as an embedded record is read.
inline void ReadRecord(TwObject& record, const std::vector<uint8_t>& bytes) {
    tools::MemoryStream stream(bytes);
    record.Read(stream);
    ASSERT_TRUE(stream.Good()) << TwObjectStream::StatusText(TwObjectStream::LastReadStatus());
}

// (display name, property name) pairs.
inline std::unique_ptr<TwResourcePairTable> MakeNameTable(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    tools::ResourceBodyWriter out;
    out.Put16(1);
    out.Put16(static_cast<uint16_t>(pairs.size()));
    for (const auto& [first, second] : pairs) {
        const size_t mark = out.BeginEntry(TwResourcePair::kOwnType);
        out.Put16(3);
        out.PutString(first);
        out.PutString(second);
        EXPECT_TRUE(out.EndEntry(mark));
    }
    return std::make_unique<TwResourcePairTable>(out.Bytes(), u"names");
}

// A format manager of its own for each test, deleted at the end.
class FormatManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        manager_ = CreateFormatManager(binding::Wide(folder_.In("format.cal")));
        ASSERT_TRUE(manager_->IsUsable()) << manager_->GetErrorText();
    }
    void TearDown() override { DeleteFormatManager(); }

    // The class as a version that no longer exists stored it: the current
    // properties, recorded by the format manager under that version.
    TwGenericObjectClass& OlderClass(TwObjectClass* current, uint32_t version) {
        auto older = std::make_unique<TwGenericObjectClass>(current->GetName(), version);
        for (uint16_t h = 0; h < current->GetPropertyCount(); ++h) {
            const TwPropertyDescriptor& d = *current->GetPropertyDescriptor(h);
            older->AddProperty(d.GetName(), d.GetType());
        }
        EXPECT_TRUE(manager_->RegisterClass(older.get())) << manager_->GetLastRegisterError();
        older_.push_back(std::move(older));
        return *older_.back();
    }

    test_support::TempFolder folder_{"twoptions"};
    TwFormatManager* manager_ = nullptr;
    std::vector<std::unique_ptr<TwGenericObjectClass>> older_;
};

}  // namespace optionstest
