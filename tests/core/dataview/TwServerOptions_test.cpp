// The server option classes: registration while the library loads, their
// schemas, defaults read by property path, copies, and the check of options
// that a client sets.
#include "core/dataview/TwServerOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dataview/TwCoreReceiveProtocolOptions.h"
#include "core/dataview/TwCoreSendProtocolOptions.h"
#include "core/dataview/TwEMailSendProtocolOptions.h"
#include "core/dataview/TwStorageFile.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/memory_stream.h"
#include "tests/core/values/schema_test_support.h"
#include "tests/support/test_support.h"

namespace {

using binding::Narrow;
using binding::UString;

// T must be the storage type that the named type describes. The signature does not tie the two
// together, so the small wrappers below fix each pair in one place and the tests call those.
template <class T>
TwValueHolder Hold(TwNamedObject* type, const T& value) {
    TwValueHolder h;
    h.SetValue(&value, type);
    return h;
}
// BOOL is held as one byte. Without the cast, the conditional expression would be an int, and Hold
// would pass the address of a four-byte value for a one-byte type.
TwValueHolder Bool(bool v) { return Hold(GetBoolType(), static_cast<uint8_t>(v ? 1 : 0)); }
// The parameter type fixes T as uint16_t, so a call such as UInt16(30) does not hand an int to the
// type.
TwValueHolder UInt16(uint16_t v) { return Hold(GetUInt16Type(), v); }
TwValueHolder UStr(const char16_t* v) { return Hold(GetUStringType(), UString(v)); }

// The types are compared first, and && stops there when they differ, so Equals only sees two
// values of its own type. A UINT16 1 and a BOOL 1 therefore count as different.
bool SameValue(const TwValueHolder& a, const TwValueHolder& b) {
    return a.GetType() == b.GetType() && a.GetType()->Equals(a.GetValue(), b.GetValue());
}

// First in the file: nothing here has asked for a class yet, yet all four
// are registered in their load order, with their schemas built.
TEST(TwServerOptionsTest, ClassesRegisterInLoadOrderWithTheirVersions) {
    struct Case {
        const char16_t* name;
        uint32_t version;
        uint16_t properties;
    };
    const Case cases[] = {
        {u"TwEMailSendProtocolOptions", 2, 3},
        {u"TwCoreSendProtocolOptions", 0, 3},
        {u"TwCoreReceiveProtocolOptions", 0, 1},
        {u"TwServerOptions", 4, 7},
    };
    // Collects the names in the order of the registry walk, not in the order of the table, so
    // position i can be compared with row i further down.
    std::vector<UString> order;
    TwTypeRegistry::ForEach([&](TwNamedObject* type) {
        for (const Case& c : cases) {
            if (type->GetName() == UString(c.name)) order.push_back(type->GetName());
        }
        // Returning true asks for the next type. The walk must not end at the first match, because
        // four names are wanted.
        return true;
    });
    // This has to stop the test, since the loop indexes order with the table's positions and a
    // short list would be read past its end. A class registered twice also fails here, with five
    // names instead of four.
    ASSERT_EQ(order.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(order[i], UString(c.name)) << "registered at " << i;
        TwNamedObject* found = FindNamedObject(UString(c.name));
        ASSERT_NE(found, nullptr) << Narrow(UString(c.name));
        // The kind is checked before the static_cast below, which does no check of its own at run
        // time.
        ASSERT_EQ(found->GetKind(), TwNamedObject::kKindObjectClass);
        const auto* cls = static_cast<TwObjectClass*>(found);
        EXPECT_EQ(cls->GetVersion(), c.version) << Narrow(UString(c.name));
        EXPECT_EQ(cls->GetPropertyCount(), c.properties) << Narrow(UString(c.name));
        EXPECT_EQ(cls->GetParent(), nullptr) << Narrow(UString(c.name));
    }
    // Lookup by name and the accessor function must give the same object, not merely two equal
    // descriptions of the class.
    EXPECT_EQ(FindNamedObject(UString(u"TwServerOptions")), GetTwServerOptionsClass());
}

TEST(TwServerOptionsTest, SchemasFollowTheTables) {
    // Each row gives a class accessor, a property name, its position and its type name. Positions
    // start again at 0 for each class, and the rows per class (3, 3, 1 and 7) match the property
    // counts expected in the test above.
    const SchemaRow cases[] = {
        {GetTwEMailSendProtocolOptionsClass, u"Enable", 0, u"BOOL"},
        {GetTwEMailSendProtocolOptionsClass, u"ChangeCollectTimeout", 1, u"UINT16"},
        {GetTwEMailSendProtocolOptionsClass, u"ServerName", 2, u"UString"},
        {GetTwCoreSendProtocolOptionsClass, u"Enable", 0, u"BOOL"},
        {GetTwCoreSendProtocolOptionsClass, u"RetryTimeout", 1, u"UINT16"},
        {GetTwCoreSendProtocolOptionsClass, u"NumberOfRetries", 2, u"UINT16"},
        {GetTwCoreReceiveProtocolOptionsClass, u"Enable", 0, u"BOOL"},
        {GetTwServerOptionsClass, u"EMailSendOptions", 0, u"TwEMailSendProtocolOptions"},
        {GetTwServerOptionsClass, u"CoreSendOptions", 1, u"TwCoreSendProtocolOptions"},
        {GetTwServerOptionsClass, u"CoreReceiveOptions", 2, u"TwCoreReceiveProtocolOptions"},
        {GetTwServerOptionsClass, u"DataDirectory", 3, u"UString"},
        {GetTwServerOptionsClass, u"ConfigDirectory", 4, u"UString"},
        {GetTwServerOptionsClass, u"NumberCoreThreads", 5, u"UINT16"},
        {GetTwServerOptionsClass, u"TemplateDirectory", 6, u"UString"},
    };
    ExpectSchemaRows(cases);
}

// Read through the schema, so a member at the wrong offset shows as well as
// a wrong default.
TEST(TwServerOptionsTest, DefaultsReadByPath) {
    struct Case {
        const char16_t* path;
        TwValueHolder expected;
    };
    // SameValue also compares types, so a default has to match in both type and number: 30 held as
    // anything but UINT16 would fail.
    const Case cases[] = {
        {u"EMailSendOptions.Enable", Bool(true)},
        {u"EMailSendOptions.ChangeCollectTimeout", UInt16(30)},
        {u"EMailSendOptions.ServerName", UStr(u"")},
        {u"CoreSendOptions.Enable", Bool(true)},
        {u"CoreSendOptions.RetryTimeout", UInt16(3600)},
        {u"CoreSendOptions.NumberOfRetries", UInt16(24)},
        {u"CoreReceiveOptions.Enable", Bool(true)},
        {u"DataDirectory", UStr(u"")},
        {u"ConfigDirectory", UStr(u"")},
        {u"NumberCoreThreads", UInt16(5)},
        {u"TemplateDirectory", UStr(u"")},
    };
    const TwServerOptions options;
    // A newly constructed object and the class's own default object are separate instances, so
    // both are read and must agree with the table.
    const TwObject* classDefault = GetTwServerOptionsClass()->GetDefaultObject();
    ASSERT_NE(classDefault, nullptr);
    for (const Case& c : cases) {
        // The cast gives both list elements the type const TwObject*. Without it the element type
        // of the braced list could not be deduced.
        for (const TwObject* object : {static_cast<const TwObject*>(&options), classDefault}) {
            // A new holder for each read keeps the result of an earlier path from standing in for
            // this one.
            TwValueHolder got;
            object->GetPropertyValueByPath(UString(c.path), got);
            EXPECT_TRUE(SameValue(got, c.expected)) << Narrow(UString(c.path));
        }
    }
}

TEST(TwServerOptionsTest, NestedOptionsAreEditedByPath) {
    TwServerOptions options;
    options.SetPropertyValueByPath(UString(u"EMailSendOptions.ServerName"), UStr(u"mail.example.org"));
    options.SetPropertyValueByPath(UString(u"CoreSendOptions.Enable"), Bool(false));
    options.SetPropertyValueByPath(UString(u"NumberCoreThreads"), UInt16(9));
    // The edits went in by path and are checked on the plain members, so a path that resolved to
    // the wrong place would show here.
    EXPECT_EQ(options.EMailSendOptions.ServerName, UString(u"mail.example.org"));
    EXPECT_EQ(options.CoreSendOptions.Enable, 0);
    // This property shares the name Enable with the one just cleared. It must keep its default of
    // 1, which shows that the first part of the path selects the nested object.
    EXPECT_EQ(options.CoreReceiveOptions.Enable, 1);
    EXPECT_EQ(options.NumberCoreThreads, 9);
    EXPECT_FALSE(options.Equals(TwServerOptions()));
}

TEST(TwServerOptionsTest, CopiesAreIndependent) {
    TwServerOptions original;
    original.EMailSendOptions.ServerName = UString(u"smtp.one");
    original.TemplateDirectory = UString(u"/srv/templates");
    original.CoreSendOptions.NumberOfRetries = 3;

    TwServerOptions assigned;
    // The source comes first and the target second. This copy goes through the class object, while
    // the next line uses the copy constructor, and both must give the same result.
    GetTwServerOptionsClass()->Assign(&original, &assigned);
    const TwServerOptions copied(original);
    const TwServerOptions* const copies[] = {&assigned, &copied};
    for (const TwServerOptions* copy : copies) {
        EXPECT_TRUE(copy->Equals(original));
        EXPECT_EQ(copy->EMailSendOptions.ServerName, UString(u"smtp.one"));
    }

    // The original changes only after both copies exist. If a copy shared the string or the nested
    // object, it would now show smtp.two or 4 instead of smtp.one and 3.
    original.EMailSendOptions.ServerName = UString(u"smtp.two");
    original.CoreSendOptions.NumberOfRetries = 4;
    for (const TwServerOptions* copy : copies) {
        EXPECT_EQ(copy->EMailSendOptions.ServerName, UString(u"smtp.one"));
        EXPECT_EQ(copy->CoreSendOptions.NumberOfRetries, 3);
        EXPECT_FALSE(copy->Equals(original));
    }
}

// Sets every option except CoreSendOptions.Enable to something other than its default, so a value
// lost between writing and reading cannot be hidden by the default of the object read into.
TwServerOptions ChangedOptions() {
    TwServerOptions options;
    options.EMailSendOptions.Enable = 0;
    options.EMailSendOptions.ChangeCollectTimeout = 45;
    options.EMailSendOptions.ServerName = UString(u"smtp.example.org");
    options.CoreSendOptions.RetryTimeout = 600;
    options.CoreSendOptions.NumberOfRetries = 7;
    options.CoreReceiveOptions.Enable = 0;
    options.DataDirectory = UString(u"/srv/data");
    options.ConfigDirectory = UString(u"/srv/config");
    options.NumberCoreThreads = 12;
    // The blank and the letter outside ASCII make the round trip cover more than plain ASCII text.
    options.TemplateDirectory = UString(u"/srv/templates é");
    return options;
}

// The server keeps its options as one object in the stream "Options".
TEST(TwServerOptionsTest, OptionsStreamRoundTrip) {
    const TwServerOptions written = ChangedOptions();
    const test_support::TempFolder folder("tw-options");
    ASSERT_TRUE(folder.IsValid());
    const UString path = binding::Wide(folder.In("server.sto"));
    {
        // Storage and stream live only in this block, so their references are dropped before the
        // file is opened again below.
        tools::Ref<tools::Storage> storage;
        OpenStorageFile(storage, path);
        ASSERT_EQ(storage->GetError(), tools::kStorageOk) << storage->GetErrorText();
        tools::Ref<tools::StorageStream> stream;
        ASSERT_EQ(storage->OpenStream("Options", tools::kStorageWrite, stream), tools::kStorageOk);
        written.Write(*stream);
        ASSERT_TRUE(stream->Good());
        // Close is checked as well as Good, because a write can still fail when the stream is
        // closed.
        ASSERT_TRUE(stream->Close()) << stream->GetFailureText();
    }
    TwServerOptions read;
    {
        tools::Ref<tools::Storage> storage;
        // A second storage object is opened on the same path, so the data has to come from the
        // file and not from the object that wrote it.
        OpenStorageFile(storage, path);
        ASSERT_EQ(storage->GetError(), tools::kStorageOk) << storage->GetErrorText();
        tools::Ref<tools::StorageStream> stream;
        ASSERT_EQ(storage->OpenStream("Options", tools::kStorageRead, stream), tools::kStorageOk);
        read.Read(*stream);
        EXPECT_TRUE(stream->Good());
    }
    EXPECT_TRUE(read.Equals(written));
    // Two members are also compared directly, so the test does not rest on Equals alone.
    EXPECT_EQ(read.EMailSendOptions.ServerName, UString(u"smtp.example.org"));
    EXPECT_EQ(read.NumberCoreThreads, 12);
}

// A damaged "Options" stream must leave the defaults the server starts from.
TEST(TwServerOptionsTest, TruncatedStreamLeavesTheOptionsAlone) {
    tools::MemoryStream out;
    ChangedOptions().Write(out);
    ASSERT_TRUE(out.Good());
    const std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetLength());
    // The cuts run from an empty stream to one that lacks only its last byte. In that last case
    // nearly everything can be read, yet no option may keep a value from the stream.
    for (size_t cut : {size_t{0}, size_t{4}, size_t{9}, bytes.size() / 2, bytes.size() - 1}) {
        // The cast gives the signed offset that iterator arithmetic uses. Each cut must stay
        // within the length of the written bytes.
        tools::MemoryStream in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        TwServerOptions options;
        options.Read(in);
        EXPECT_FALSE(in.Good()) << "cut at " << cut;
        EXPECT_TRUE(options.Equals(TwServerOptions())) << "cut at " << cut;
    }
}

TEST(TwServerOptionsTest, ValidationOfOptionsToSet) {
    // One change to otherwise default options, with the expected verdict. The lambdas capture
    // nothing, which lets them convert to the plain function pointer.
    struct Case {
        const char* what;
        void (*change)(TwServerOptions&);
        const char* field;  // the start of the reason; null when valid
    };
    // Limits are tested from both sides: thread counts 0 and 1, the maximum and one more, and
    // server names of 255 and 256 letters. The text with a NUL passes its length of 9 explicitly,
    // because a constructor that looks for the terminator would stop after "/srv/t" and the case
    // would test a valid path.
    const Case cases[] = {
        {"defaults", [](TwServerOptions&) {}, nullptr},
        {"one thread", [](TwServerOptions& o) { o.NumberCoreThreads = 1; }, nullptr},
        {"most threads", [](TwServerOptions& o) { o.NumberCoreThreads = kTwMaxCoreThreads; }, nullptr},
        {"no thread", [](TwServerOptions& o) { o.NumberCoreThreads = 0; }, "NumberCoreThreads"},
        {"too many threads",
         [](TwServerOptions& o) { o.NumberCoreThreads = kTwMaxCoreThreads + 1; }, "NumberCoreThreads"},
        {"retries without pause", [](TwServerOptions& o) { o.CoreSendOptions.RetryTimeout = 0; },
         "CoreSendOptions.RetryTimeout"},
        {"no retries, no pause",
         [](TwServerOptions& o) {
             // A pause of 0 is accepted only together with 0 retries. The case before this one
             // leaves the default of 24 retries in place and is rejected.
             o.CoreSendOptions.RetryTimeout = 0;
             o.CoreSendOptions.NumberOfRetries = 0;
         },
         nullptr},
        {"flag out of range", [](TwServerOptions& o) { o.CoreReceiveOptions.Enable = 2; },
         "CoreReceiveOptions.Enable"},
        {"all disabled",
         [](TwServerOptions& o) {
             o.EMailSendOptions.Enable = 0;
             o.CoreSendOptions.Enable = 0;
             o.CoreReceiveOptions.Enable = 0;
         },
         nullptr},
        {"server name", [](TwServerOptions& o) { o.EMailSendOptions.ServerName = UString(u"smtp.example.org:25"); },
         nullptr},
        {"server name with CR LF",
         [](TwServerOptions& o) { o.EMailSendOptions.ServerName = UString(u"smtp\r\nRCPT TO:<x>"); },
         "EMailSendOptions.ServerName"},
        {"server name with blank", [](TwServerOptions& o) { o.EMailSendOptions.ServerName = UString(u"smtp host"); },
         "EMailSendOptions.ServerName"},
        {"server name too long",
         [](TwServerOptions& o) { o.EMailSendOptions.ServerName = UString(std::u16string(256, u'a')); },
         "EMailSendOptions.ServerName"},
        {"longest server name",
         [](TwServerOptions& o) { o.EMailSendOptions.ServerName = UString(std::u16string(255, u'a')); }, nullptr},
        {"paths with blanks and letters",
         [](TwServerOptions& o) {
             // Blanks, relative paths and letters outside ASCII are all accepted. The last
             // character, U+1F4C5, takes two UTF-16 units, D83D and DCC5, so a correct surrogate
             // pair must pass where the lone and reversed ones below fail.
             o.TemplateDirectory = UString(u"/srv/Mail Templates/Vorlagen \u00e4");
             o.DataDirectory = UString(u"./data");
             o.ConfigDirectory = UString(u"/etc/x \U0001F4C5");
         },
         nullptr},
        {"template folder with NUL",
         [](TwServerOptions& o) { o.TemplateDirectory = UString(std::u16string(u"/srv/t\0/x", 9)); },
         "TemplateDirectory"},
        {"template folder with newline", [](TwServerOptions& o) { o.TemplateDirectory = UString(u"/srv/t\n"); },
         "TemplateDirectory"},
        {"data folder with DEL", [](TwServerOptions& o) { o.DataDirectory = UString(u"/srv/\u007f"); },
         "DataDirectory"},
        {"config folder with a lone surrogate",
         [](TwServerOptions& o) { o.ConfigDirectory = UString(std::u16string(u"/etc/") + char16_t(0xD800)); },
         "ConfigDirectory"},
        {"config folder with a reversed pair",
         [](TwServerOptions& o) {
             // The low surrogate stands before the high one, so neither has its partner in the
             // right place. A check that only counted both halves would let this through.
             o.ConfigDirectory = UString(std::u16string{u'/', char16_t(0xDC00), char16_t(0xD800)});
         },
         "ConfigDirectory"},
        // 1366 three-byte letters are 4098 bytes in UTF-8, though only 1366 units.
        {"folder too long in bytes",
         [](TwServerOptions& o) { o.DataDirectory = UString(std::u16string(1366, u'\u20ac')); }, "DataDirectory"},
        {"longest folder",
         [](TwServerOptions& o) { o.DataDirectory = UString(std::u16string(kTwMaxOptionPathLength, u'd')); },
         nullptr},
    };
    for (const Case& c : cases) {
        TwServerOptions options;
        c.change(options);
        // The text is filled beforehand so that the check for an empty reason proves that a valid
        // result clears it.
        std::string why = "stale";
        const bool valid = ValidateServerOptions(options, &why);
        if (c.field == nullptr) {
            EXPECT_TRUE(valid) << c.what << ": " << why;
            EXPECT_TRUE(why.empty()) << c.what;
        } else {
            EXPECT_FALSE(valid) << c.what;
            // Calling rfind with position 0 tests for a prefix. The added colon makes the whole
            // field name match, so a longer name that merely begins the same way does not pass.
            EXPECT_EQ(why.rfind(std::string(c.field) + ":", 0), 0u) << c.what << ": " << why;
        }
        // The reason is optional: with a null pointer the verdict must be the same, for valid and
        // rejected options alike.
        EXPECT_EQ(ValidateServerOptions(options, nullptr), valid) << c.what;
    }
}

}  // namespace
