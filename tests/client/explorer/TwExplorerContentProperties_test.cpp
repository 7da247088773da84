// A node's content properties in the object stream: a record with a content
// type and sorting levels reads back equal, and a cut stream leaves the
// record it is read into as it was.
#include "client/explorer/TwExplorerContentProperties.h"

#include <gtest/gtest.h>

#include "core/values/TwObjectStream.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::UString;

TwExplorerContentProperties Sample() {
    TwExplorerContentProperties content;
    content.IsFolder = 1;
    content.Title = u"Team";
    content.ContentType.Type = u"application/x-schedule-server";
    content.ContentType.Subtype = u"sub";
    desktop::SortingInfo level{UString(u"Login"), false};
    content.Sorting.Insert(content.Sorting.Count(), &level);
    return content;
}

TEST(TwExplorerContentPropertiesTest, ARecordReadsBackEqual) {
    const TwExplorerContentProperties written = Sample();
    tools::MemoryStream out;
    ASSERT_TRUE(TwObjectStream::Write(written, out));
    TwExplorerContentProperties read;
    tools::MemoryStream in(out.GetData(), out.GetLength());
    ASSERT_TRUE(TwObjectStream::Read(read, in));
    EXPECT_TRUE(read.Equals(written));
    ASSERT_EQ(read.Sorting.Count(), 1);
    const auto* level = static_cast<const desktop::SortingInfo*>(read.Sorting.GetObject(0));
    EXPECT_EQ(binding::Narrow(level->PropertyName), "Login");
    EXPECT_FALSE(level->Ascending);
    EXPECT_EQ(binding::Narrow(read.ContentType.Subtype), "sub");

    // Equality sees the sorting flag and the subtype.
    TwExplorerContentProperties other = Sample();
    other.ContentType.Subtype = u"";
    EXPECT_FALSE(other.Equals(written));
}

TEST(TwExplorerContentPropertiesTest, ACutStreamLeavesTheRecordAsItWas) {
    tools::MemoryStream out;
    ASSERT_TRUE(TwObjectStream::Write(Sample(), out));
    const TwExplorerContentProperties fresh;
    for (uint32_t length = 0; length < out.GetLength(); ++length) {
        SCOPED_TRACE(length);
        TwExplorerContentProperties read;
        tools::MemoryStream in(out.GetData(), length);
        if (!TwObjectStream::Read(read, in)) {
            EXPECT_TRUE(read.Equals(fresh));
        }
    }
}

}  // namespace
