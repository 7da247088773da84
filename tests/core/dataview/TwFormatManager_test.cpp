// The stored class definitions: the format record of a new store, one
// registration per class, objects of a changed class read through the
// definition that wrote them (also for versions above 100,000,000), the
// upgrade of old stores, stores that cannot be opened, "versions.txt", and a
// program that ends without deleting the manager.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwStoredClassExtendedInfo.h"
#include "core/dataview/TwStoredClassInfo.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwStoredPropertyInfo.h"
#include "core/dataview/TwVersionClass.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyLists.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/path.h"
#include "platform/tools/storage.h"
#include "tests/core/values/object_test_support.h"
#include "tests/support/test_support.h"

// Exercises the store of class definitions through real files in a temporary folder. Objects are
// written by one version of a class, which records its definition with the process-wide manager,
// and are read back by another version of the same name through that stored definition. Where an
// older store is needed, a test builds its records by hand with no manager in place, closes the
// file and then starts a manager on it to watch the upgrade. Object streams consult the manager,
// so whether one exists at the moment of a write decides whether the class is registered.
extern char** environ;

using namespace object_test;

namespace {

// Two versions of one stored class: Age is retyped, Gone removed, Added
// new, and Kept changes its default.
template <class Tag>
struct PersonV1 : TwContainerObject {
    // PersonV1 and PersonV2 take their name from the same tag, so to the store they are two
    // versions of one class. A separate tag gives a separate name, which keeps the tests' classes
    // apart.
    static constexpr const char16_t* kClassName = Tag::kName;
    static constexpr uint32_t kClassVersion = Tag::kVersion1;
    using ParentStruct = TwContainerObject;
    // One descriptor for each tag, created on first use and kept until the process exits, so it
    // outlives the managers that tests create and delete.
    static TwObjectClass* StaticDescriptor() {
        static TwStructClass<PersonV1> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<PersonV1>> Properties() {
        static constexpr std::array rows{
            TwStructMember<&PersonV1::Name>(u"Name", &GetUStringType),
            TwStructMember<&PersonV1::Age>(u"Age", &GetInt16Type),
            TwStructMember<&PersonV1::Gone>(u"Gone", &GetUStringType),
            TwStructMember<&PersonV1::Kept>(u"Kept", &GetInt32Type),
        };
        return rows;
    }
    TwObjectClass* GetClass() const override { return Initialized(StaticDescriptor()); }

    binding::UString Name;
    int16_t Age = 0;
    binding::UString Gone;
    // Differs from the 0 in PersonV2, so a read shows whose default was used.
    int32_t Kept = 7;
};

template <class Tag>
struct PersonV2 : TwContainerObject {
    static constexpr const char16_t* kClassName = Tag::kName;
    static constexpr uint32_t kClassVersion = Tag::kVersion2;
    using ParentStruct = TwContainerObject;
    static TwObjectClass* StaticDescriptor() {
        static TwStructClass<PersonV2> cls;
        return &cls;
    }
    // Without Gone, Kept moves from fourth place to third. A reader that matched by position would
    // put the old Gone into Kept, so values have to be matched by name.
    static std::span<const TwStructProperty<PersonV2>> Properties() {
        static constexpr std::array rows{
            TwStructMember<&PersonV2::Name>(u"Name", &GetUStringType),
            TwStructMember<&PersonV2::Age>(u"Age", &GetInt32Type),
            TwStructMember<&PersonV2::Kept>(u"Kept", &GetInt32Type),
            TwStructMember<&PersonV2::Added>(u"Added", &GetUStringType),
        };
        return rows;
    }
    TwObjectClass* GetClass() const override { return Initialized(StaticDescriptor()); }

    binding::UString Name;
    // Neither the 41 that is written nor a plain zero, so finding -1 after a read proves that the
    // field was left untouched.
    int32_t Age = -1;
    int32_t Kept = 0;
    binding::UString Added = binding::UString(u"new");
};

struct SmallTag {
    static constexpr const char16_t* kName = u"TestFormatPerson";
    static constexpr uint32_t kVersion1 = 1;
    static constexpr uint32_t kVersion2 = 2;
};
// Versions long enough to be reduced. In the cases tested here the reduced form keeps the last
// seven digits: 199809303 becomes 9809303.
struct BigTag {
    static constexpr const char16_t* kName = u"TestFormatBig";
    static constexpr uint32_t kVersion1 = 199809303;
    static constexpr uint32_t kVersion2 = 199809304;
};

// Needs no second version: its test compares definitions and defaults and reads no object back.
struct ThreeTag {
    static constexpr const char16_t* kName = u"TestFormatThree";
    static constexpr uint32_t kVersion1 = 1;
};
struct OddTag {
    static constexpr const char16_t* kName = u"TestFormatOdd";
    static constexpr uint32_t kVersion1 = 1;
    static constexpr uint32_t kVersion2 = 2;
};

// A class named like a stored class whose passwords old stores kept plain.
struct TestResource : TwContainerObject {
    static constexpr const char16_t* kClassName = u"TwResource";
    static constexpr uint32_t kClassVersion = 9;
    using ParentStruct = TwContainerObject;
    static TwObjectClass* StaticDescriptor() {
        static TwStructClass<TestResource> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<TestResource>> Properties() {
        // The class marks Password as protected, but the tests store its definition with flags 0,
        // so a flag found there later was set by the upgrade.
        static constexpr std::array rows{
            TwStructMember<&TestResource::Login>(u"Login", &GetUStringType),
            TwStructMember<&TestResource::Password>(u"Password", &GetUStringType, TwPropertyFlags::kProtected),
        };
        return rows;
    }
    TwObjectClass* GetClass() const override { return Initialized(StaticDescriptor()); }

    binding::UString Login;
    binding::UString Password;
};

// Writing has a side effect that many tests depend on: with a usable manager in place it also
// registers the object's class. The bytes are copied out because the stream's buffer ends with the
// stream.
std::vector<uint8_t> FullForm(const TwObject& object) {
    tools::MemoryStream out;
    EXPECT_TRUE(TwObjectStream::Write(object, out));
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
}

// The change form leaves out properties that still have their default, so a reader has to get
// those from the defaults stored with the writer's definition.
std::vector<uint8_t> ChangeForm(const TwObject& object) {
    tools::MemoryStream out;
    EXPECT_TRUE(TwObjectStream::WriteChanges(object, out));
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
}

// Hands back the stream's result instead of asserting, because some tests expect the read to be
// refused.
bool ReadFull(TwObject& object, const std::vector<uint8_t>& bytes) {
    tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return TwObjectStream::Read(object, in);
}

bool ReadChanges(TwObject& object, const std::vector<uint8_t>& bytes) {
    tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return TwObjectStream::ReadChanges(object, in);
}

// Collects the live records of one type: records of another type and those marked removed are
// skipped, and a null container gives an empty list. The pointers are not owned by the caller and
// must not be used once the container is gone.
template <class Record>
std::vector<Record*> Records(TwStoredContainer* container) {
    std::vector<Record*> out;
    if (container == nullptr) return out;
    auto cursor = container->Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        if (auto* r = dynamic_cast<Record*>(cursor->Next()); r != nullptr && !r->removed) out.push_back(r);
    }
    return out;
}

// The definition record of a class as a store would hold it.
TwStoredClassInfo DefinitionOf(TwObjectClass* cls, uint32_t version, uint16_t flags) {
    // StaticDescriptor hands out a descriptor that may not have been set up yet, and its name and
    // properties are read next.
    cls->EnsureInitialized();
    TwStoredClassInfo info;
    info.ClassName = cls->GetName();
    info.Version = version;
    // The key is the name, a colon and the version, as in TestFormatBig:199809303. The tests look
    // records up by this text.
    info.Uid = cls->GetName() + U(u":") + binding::Wide(std::to_string(version));
    // Handles run from 0 without gaps, so a property's place in the list equals its handle in the
    // class.
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
        TwStoredPropertyInfo* p = info.PropertyList.Append();
        p->TypeName = d.GetType()->GetName();
        p->PropertyName = d.GetName();
        // Uses the caller's flags and not the descriptor's, so that a test can store a definition
        // whose flags differ from the class.
        p->Flags = flags;
    }
    return info;
}

// Checks both that the container took the record and that storing it did not fail. An ASSERT here
// ends just this helper; the calling test carries on.
void Insert(TwStoredContainer& container, const TwObject& record) {
    TwPropertyValueList values;
    record.GetPropertyValues(values);
    ASSERT_NE(container.InsertObject(values), nullptr);
    ASSERT_FALSE(container.HasStorageFailures());
}

// Gives null when no property has that name. The result points into the record and is good only as
// long as the record is.
const TwStoredPropertyInfo* Definition(const TwStoredClassInfo& record, const char16_t* name) {
    for (uint16_t i = 0; i < record.PropertyList.Count(); ++i) {
        if (record.PropertyList.At(i)->PropertyName == U(name)) return record.PropertyList.At(i);
    }
    return nullptr;
}

class TwFormatManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts each test without a manager, so that writes made before Start() register nothing.
        DeleteFormatManager();
        ASSERT_TRUE(folder_.IsValid());
    }
    // Runs before the fixture's members are destroyed, so the manager lets go of its file before
    // the temporary folder goes.
    void TearDown() override { DeleteFormatManager(); }

    std::string File(const char* name) const { return tools::Path(dir_).Append(name).GetText(); }
    binding::UString StorePath() const { return binding::Wide(File("format.cal")); }
    // The path is the same on each call, so calling it again stands for the next run of the
    // program on the same store. Pointers obtained from the earlier manager must not be used
    // afterwards.
    TwFormatManager* Start() {
        TwFormatManager* m = CreateFormatManager(StorePath());
        EXPECT_TRUE(m->IsUsable()) << m->GetErrorText();
        return m;
    }
    std::vector<uint8_t> FileBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    test_support::TempFolder folder_{"twformat"};
    // Initialised from folder_, so it has to be declared after it.
    const std::string dir_ = folder_.Text();
};

TEST_F(TwFormatManagerTest, AnEmptyStoreGetsTheFormatRecord) {
    TwFormatManager* m = Start();
    EXPECT_TRUE(m->WasCreated());
    EXPECT_EQ(GetFormatManager(), m);
    // This is the format found on opening, not the one the store has now: the record of version 4
    // is already there, as the loop below shows, yet the answer is 0.
    EXPECT_EQ(m->GetHighestStoredFormatVersion(), 0u);
    EXPECT_EQ(TwFormatManager::GetFormatVersion(), 4u);
    EXPECT_TRUE(m->ShouldRewriteObjects());

    // The first turn looks at the store as created, the second at the same store reopened. Finding
    // one record both times shows that starting again adds no second one.
    for (int run = 0; run < 2; ++run) {
        const auto records = Records<TwStoredClassInfo>(m->GetClassContainer());
        ASSERT_EQ(records.size(), 1u) << "run " << run;
        EXPECT_EQ(Narrow(records[0]->Uid), "TwVersionClass:4");
        EXPECT_EQ(records[0]->Version, 4u);
        ASSERT_EQ(records[0]->PropertyList.Count(), 1);
        EXPECT_EQ(Narrow(records[0]->PropertyList.At(0)->TypeName), "UINT32");
        EXPECT_EQ(Narrow(records[0]->PropertyList.At(0)->PropertyName), "Version");
        const auto defaults = Records<TwStoredClassExtendedInfo>(m->GetExtendedContainer());
        ASSERT_EQ(defaults.size(), 1u);
        EXPECT_EQ(Narrow(defaults[0]->Uid), "TwVersionClass:4");
        EXPECT_EQ(defaults[0]->Defaults.Count(), 1);

        // Started again, the store is of the current format.
        m = Start();
        EXPECT_FALSE(m->WasCreated());
        EXPECT_EQ(m->GetHighestStoredFormatVersion(), 4u);
        EXPECT_FALSE(m->ShouldRewriteObjects());
    }
    DeleteFormatManager();
    EXPECT_EQ(GetFormatManager(), nullptr);
}

TEST_F(TwFormatManagerTest, TheFirstWriteRegistersAClassOnce) {
    TwFormatManager* m = Start();
    const TestItem item;
    // The bytes are of no interest; the call is made to get the class registered.
    FullForm(item);
    const size_t count = Records<TwStoredClassInfo>(m->GetClassContainer()).size();
    EXPECT_EQ(count, 3u) << "the format record, TestItem and its inline TestOwner";
    FullForm(item);
    // The same class in full form, then in change form, then the inline class by itself: all three
    // are known by now, so the count must not move.
    ChangeForm(item);
    FullForm(item.Owner);
    EXPECT_EQ(Records<TwStoredClassInfo>(m->GetClassContainer()).size(), count);

    const TwStoredClassInfo* record = m->FindClassInfo(U(u"TestItem"), 6);
    ASSERT_NE(record, nullptr);
    const TwObjectClass* cls = ItemClass();
    ASSERT_EQ(record->PropertyList.Count(), cls->GetPropertyCount());
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
        const TwStoredPropertyInfo& p = *record->PropertyList.At(h);
        EXPECT_EQ(p.PropertyName, d.GetName());
        EXPECT_EQ(p.TypeName, d.GetType()->GetName());
        // Registration keeps the flags of the class itself, unlike the records that DefinitionOf
        // builds.
        EXPECT_EQ(p.Flags, d.GetFlags());
    }
    EXPECT_NE(m->FindExtendedInfo(U(u"TestItem"), 6), nullptr);
    // A neighbouring version is no substitute: asking for 5 must not bring back the record of 6.
    EXPECT_EQ(m->FindClassInfo(U(u"TestItem"), 5), nullptr);
    EXPECT_EQ(m->FindClassInfo(U(u"NoSuchClass"), 6), nullptr);

    m = Start();  // kept across runs
    EXPECT_NE(m->FindClassInfo(U(u"TestItem"), 6), nullptr);
}

// Writes an object with the first version of the class and reads both of its forms with the
// second. A usable manager must be in place before the call, because the two writes are what
// register the definition and its defaults.
template <class Tag>
void CheckChangedClass(const std::function<TwFormatManager*()>& restart) {
    using V1 = PersonV1<Tag>;
    using V2 = PersonV2<Tag>;
    V1 old;
    old.Uid = U(u"p1");
    old.Name = U(u"Ann");
    old.Age = 41;
    old.Gone = U(u"gone");  // Kept stays at its old default, 7: not in the change form
    const auto full = FullForm(old);
    const auto changes = ChangeForm(old);
    // From here the definition has to come from the file, not from what the writing manager held
    // in memory. Both forms must therefore be written before this point.
    restart();

    struct Form {
        const char* name;
        // A reference to one of the vectors above, which outlive the loop.
        const std::vector<uint8_t>& bytes;
        bool (*read)(TwObject&, const std::vector<uint8_t>&);
    };
    for (const Form& form : {Form{"full", full, &ReadFull}, Form{"changes", changes, &ReadChanges}}) {
        V2 now;
        ASSERT_TRUE(form.read(now, form.bytes)) << form.name << " " << Narrow(U(Tag::kName));
        EXPECT_EQ(Narrow(now.Uid), "p1") << form.name;
        EXPECT_EQ(Narrow(now.Name), "Ann") << form.name;
        // The full form carries the 7 as a value, while the change form leaves it out and the 7
        // must come from the stored defaults. A reader that fell back on its own class would show
        // 0.
        EXPECT_EQ(now.Kept, 7) << form.name << ": the writer's default";
        EXPECT_EQ(now.Age, -1) << form.name << ": retyped, so the reader's default";
        EXPECT_EQ(Narrow(now.Added), "new") << form.name;
    }
}

TEST_F(TwFormatManagerTest, AChangedClassReadsWhatStillExists) {
    Start();
    CheckChangedClass<SmallTag>([this] { return Start(); });
}

// Registration keys the full version; the look-up must find that key before
// trying the reduced one of old stores.
TEST_F(TwFormatManagerTest, VersionsAbove100MillionStayReadable) {
    Start();
    CheckChangedClass<BigTag>([this] { return Start(); });
    TwFormatManager* m = GetFormatManager();
    const TwStoredClassInfo* record = m->FindClassInfo(U(BigTag::kName), BigTag::kVersion1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Version, BigTag::kVersion1);
    EXPECT_EQ(Narrow(record->Uid), "TestFormatBig:199809303");
    EXPECT_NE(m->FindExtendedInfo(U(BigTag::kName), BigTag::kVersion1), nullptr);
    // The class rebuilt from it is the writer's: its name and version.
    const TwGenericObjectClass* built = m->FindBuiltClass(U(BigTag::kName), BigTag::kVersion1);
    // The tests below follow this pointer, so a class that could not be built has to stop the test
    // here.
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(Narrow(built->GetName()), Narrow(U(BigTag::kName)));
    EXPECT_EQ(built->GetVersion(), BigTag::kVersion1);

    // A reduced record is the fallback, never ahead of the full key.
    Insert(*m->GetClassContainer(), DefinitionOf(PersonV2<BigTag>::StaticDescriptor(), 9809303, 0));
    EXPECT_EQ(m->FindClassInfo(U(BigTag::kName), BigTag::kVersion1)->Version, BigTag::kVersion1);
    // No record has the full key 299809303, so the look-up reduces it to 9809303 and finds the
    // record inserted above.
    const TwStoredClassInfo* reduced = m->FindClassInfo(U(BigTag::kName), 299809303);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->Version, 9809303u);
}

TEST_F(TwFormatManagerTest, AStoreOfFormat1IsUpgraded) {
    // Objects written by the old class, and a store as format 1 kept it.
    using V1 = PersonV1<BigTag>;
    V1 old;
    old.Name = U(u"Ann");
    old.Age = 41;
    const auto full = FullForm(old);  // no manager yet: nothing registered
    {
        // The block closes the container and the storage before the manager opens the same file.
        tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
        ASSERT_EQ(storage->Open(File("format.cal")), tools::kStorageOk);
        TwStoredContainer store(U(u"FormatManager"), storage, GetTwStoredClassInfoClass());
        // This record is what marks the store as format 1; the manager reports its version as the
        // highest one stored.
        Insert(store, DefinitionOf(GetTwVersionClassClass(), 1, 0));
        Insert(store, DefinitionOf(V1::StaticDescriptor(), BigTag::kVersion1, 0));
        Insert(store, DefinitionOf(TestResource::StaticDescriptor(), 9, 0));
    }

    TwFormatManager* m = Start();
    // Still 1 although the upgrade has run by now, since the value describes the store as it was
    // opened. The restart at the end reports 4.
    EXPECT_EQ(m->GetHighestStoredFormatVersion(), 1u);
    EXPECT_TRUE(m->ShouldRewriteObjects());
    TwStoredContainer& classes = *m->GetClassContainer();
    // FindByUid asks for the exact key without the fallback, so a null here proves that the record
    // was moved and not merely copied to the reduced key.
    EXPECT_EQ(classes.FindByUid(U(u"TestFormatBig:199809303")), nullptr);
    auto* moved = dynamic_cast<TwStoredClassInfo*>(classes.FindByUid(U(u"TestFormatBig:9809303")));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Version, 9809303u);
    EXPECT_EQ(m->FindClassInfo(U(BigTag::kName), BigTag::kVersion1), moved);
    EXPECT_NE(m->FindExtendedInfo(U(BigTag::kName), 9809303), nullptr) << "defaults rebuilt under the stored version";

    auto* resource = dynamic_cast<TwStoredClassInfo*>(classes.FindByUid(U(u"TwResource:9")));
    ASSERT_NE(resource, nullptr);
    // Both properties were stored with flags 0; the upgrade must pick out Password and leave Login
    // as it was.
    EXPECT_EQ(Definition(*resource, u"Password")->Flags, TwPropertyFlags::kProtected);
    EXPECT_EQ(Definition(*resource, u"Login")->Flags, 0);

    // The old object reads through the moved definition.
    PersonV2<BigTag> now;
    ASSERT_TRUE(ReadFull(now, full));
    EXPECT_EQ(Narrow(now.Name), "Ann");

    m = Start();
    EXPECT_EQ(m->GetHighestStoredFormatVersion(), 4u);
    // The flag is found after a restart too, so the upgrade wrote it to the file and did not just
    // patch the record in memory.
    EXPECT_EQ(Definition(*m->FindClassInfo(U(u"TwResource"), 9), u"Password")->Flags, TwPropertyFlags::kProtected);
}

// Format 3 kept every definition as it is now written, but its default
// values may be stale: only those are built again, from the classes of now.
TEST_F(TwFormatManagerTest, AStoreOfFormat3GetsItsDefaultsRebuilt) {
    using V1 = PersonV1<ThreeTag>;
    TwStoredClassInfo person = DefinitionOf(V1::StaticDescriptor(), ThreeTag::kVersion1, 0);
    TwStoredClassExtendedInfo stale;
    // Defaults belong to a definition by having the same key.
    stale.Uid = person.Uid;
    // One holder for each property, in the order of the definition, so that index i means the same
    // property in both lists. Just Kept gets a value, the outdated 99; the others stay empty.
    for (uint16_t i = 0; i < person.PropertyList.Count(); ++i) {
        TwValueHolder value;
        const int32_t staleKept = 99;
        if (person.PropertyList.At(i)->PropertyName == U(u"Kept")) value.SetValue(&staleKept, GetInt32Type());
        stale.Defaults.Insert(stale.Defaults.Count(), &value);
    }
    {
        tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
        ASSERT_EQ(storage->Open(File("format.cal")), tools::kStorageOk);
        TwStoredContainer store(U(u"FormatManager"), storage, GetTwStoredClassInfoClass());
        Insert(store, DefinitionOf(GetTwVersionClassClass(), 3, 0));
        Insert(store, person);
        Insert(store, DefinitionOf(PersonV1<BigTag>::StaticDescriptor(), BigTag::kVersion1, 0));
        Insert(store, DefinitionOf(TestResource::StaticDescriptor(), 9, 0));
        // The defaults live in a sub-storage of the same file, beside the definitions. It is
        // declared after the storage it came from and is therefore released before it.
        tools::Ref<tools::Storage> sub =
            storage->OpenSubStorage("ExtendedFormatInfo", std::string_view(), tools::kStorageReadWrite);
        ASSERT_TRUE(sub);
        TwStoredContainer extended(U(u"ExtendedFormatInfo"), sub, GetTwStoredClassExtendedInfoClass());
        Insert(extended, stale);
    }

    TwFormatManager* m = Start();
    EXPECT_EQ(m->GetHighestStoredFormatVersion(), 3u);
    EXPECT_TRUE(m->ShouldRewriteObjects());
    const TwStoredClassExtendedInfo* rebuilt = m->FindExtendedInfo(U(ThreeTag::kName), ThreeTag::kVersion1);
    ASSERT_NE(rebuilt, nullptr);
    // The loop uses one index for both lists, which holds only if they are equally long.
    ASSERT_EQ(rebuilt->Defaults.Count(), person.PropertyList.Count());
    bool sawKept = false;
    for (uint16_t i = 0; i < person.PropertyList.Count(); ++i) {
        if (person.PropertyList.At(i)->PropertyName != U(u"Kept")) continue;
        const auto* kept = static_cast<const TwValueHolder*>(rebuilt->Defaults.GetObject(i));
        // The value is read through an int32_t pointer next, so its type has to be certain first.
        ASSERT_EQ(kept->GetType(), GetInt32Type());
        EXPECT_EQ(*static_cast<const int32_t*>(kept->GetValue()), 7) << "the class's default now, not the stale 99";
        sawKept = true;
    }
    // Without this the test would pass even if no property named Kept had been found and nothing
    // had been compared.
    EXPECT_TRUE(sawKept);
    // The upgrades of older formats leave such a store alone: no version
    // is reduced, no flag is set.
    TwStoredContainer& classes = *m->GetClassContainer();
    EXPECT_NE(classes.FindByUid(U(u"TestFormatBig:199809303")), nullptr);
    EXPECT_EQ(classes.FindByUid(U(u"TestFormatBig:9809303")), nullptr);
    EXPECT_EQ(Definition(*m->FindClassInfo(U(u"TwResource"), 9), u"Password")->Flags, 0);

    m = Start();
    EXPECT_EQ(m->GetHighestStoredFormatVersion(), 4u);
}

// A definition naming a type this program does not know cannot place the
// properties after it: no class is built, and its objects are not read.
TEST_F(TwFormatManagerTest, ADefinitionWithAnUnregisteredTypeIsRefused) {
    using V1 = PersonV1<OddTag>;
    TwFormatManager* m = Start();
    TwStoredClassInfo definition = DefinitionOf(V1::StaticDescriptor(), OddTag::kVersion1, 0);
    for (uint16_t i = 0; i < definition.PropertyList.Count(); ++i) {
        // Only the type of Gone is altered. Kept comes after it in the definition and is thus the
        // property whose place can no longer be worked out.
        if (definition.PropertyList.At(i)->PropertyName == U(u"Gone")) definition.PropertyList.At(i)->TypeName = U(u"NoSuchType");
    }
    Insert(*m->GetClassContainer(), definition);
    V1 old;
    old.Name = U(u"Ann");
    const auto bytes = FullForm(old);  // its definition is recorded: nothing is registered
    // The write above must not have replaced the prepared record with a correct one, or the checks
    // below would test nothing.
    EXPECT_EQ(Narrow(Definition(*m->FindClassInfo(U(OddTag::kName), OddTag::kVersion1), u"Gone")->TypeName),
              "NoSuchType");
    EXPECT_EQ(m->FindBuiltClass(U(OddTag::kName), OddTag::kVersion1), nullptr);
    PersonV2<OddTag> now;
    // PersonV2 has no Gone, yet the read is refused as a whole instead of filling in Name, which
    // comes before the unknown type.
    EXPECT_FALSE(ReadFull(now, bytes));
    EXPECT_EQ(TwObjectStream::LastReadStatus(), TwObjectReadStatus::kNoDefinition);
}

TEST_F(TwFormatManagerTest, AStoreWithoutFormatRecordLosesItsFlags) {
    {
        tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
        ASSERT_EQ(storage->Open(File("format.cal")), tools::kStorageOk);
        TwStoredContainer store(U(u"FormatManager"), storage, GetTwStoredClassInfoClass());
        // Any flag other than 0 would serve here, as the test looks for all of them to be cleared.
        // No format record is inserted beside it.
        Insert(store, DefinitionOf(PersonV1<SmallTag>::StaticDescriptor(), 1, 0x8));
    }
    TwFormatManager* m = Start();
    // A store with no format record reports 0, the same as a new one.
    EXPECT_EQ(m->GetHighestStoredFormatVersion(), 0u);
    const TwStoredClassInfo* record = m->FindClassInfo(U(SmallTag::kName), 1);
    ASSERT_NE(record, nullptr);
    for (uint16_t i = 0; i < record->PropertyList.Count(); ++i) EXPECT_EQ(record->PropertyList.At(i)->Flags, 0);
}

TEST_F(TwFormatManagerTest, AFileThatIsNotAStorageIsReportedAndLeftAlone) {
    const std::string path = File("format.cal");
    {
        // The block closes the stream, so the text is in the file before it is read back for
        // comparison.
        std::ofstream out(path, std::ios::binary);
        out << "this is not a storage file, just text that must survive";
    }
    const auto before = FileBytes(path);
    PersonV1<SmallTag> old;
    old.Name = U(u"Ann");
    // Written while there is no manager, so its class is recorded nowhere and the read below
    // cannot succeed.
    const auto bytes = ChangeForm(old);

    // Not Start(), which expects a usable manager.
    TwFormatManager* m = CreateFormatManager(StorePath());
    EXPECT_FALSE(m->IsUsable());
    EXPECT_NE(m->GetErrorText().find("could not be opened"), std::string::npos) << m->GetErrorText();
    EXPECT_FALSE(m->ShouldRewriteObjects());
    // A manager without a store still exists and can be called: registering answers false and
    // looking up answers null.
    EXPECT_FALSE(m->RegisterClass(PersonV1<SmallTag>::StaticDescriptor()));
    EXPECT_EQ(m->FindClassInfo(U(SmallTag::kName), 1), nullptr);
    PersonV2<SmallTag> now;
    EXPECT_FALSE(ReadChanges(now, bytes));
    EXPECT_EQ(TwObjectStream::LastReadStatus(), TwObjectReadStatus::kNoDefinition);
    // Deleted before the comparison, so that anything written on closing would show as well.
    DeleteFormatManager();
    EXPECT_EQ(FileBytes(path), before);
}

// Objects that cannot be read for want of their definition stay in storage
// as they were, even when the new store asks every container to rewrite.
TEST_F(TwFormatManagerTest, ObjectsWithoutTheirDefinitionAreNeverRewritten) {
    // The manager has to be there when the object is stored, so that it is the later loss of the
    // definitions that makes the object unreadable.
    Start();
    // A file of its own, held open through the whole test, so that removing the definition store
    // leaves the objects in place.
    tools::Ref<tools::Storage> data = tools::Make<tools::Storage>();
    ASSERT_EQ(data->Open(File("data.stg")), tools::kStorageOk);
    {
        TwStoredContainer people(U(u"People"), data, PersonV1<SmallTag>::StaticDescriptor());
        TwPropertyValueList values;
        AppendPropertyValue(values, U(u"Name"), values_test::UStr(u"Ann"));
        // The value was added by property name; its handle is resolved against the container's
        // class before the insert.
        people.ResolveValueHandles(values);
        ASSERT_NE(people.InsertObject(values), nullptr);
    }
    auto streamBytes = [&] {
        tools::Ref<tools::StorageStream> s;
        EXPECT_EQ(data->OpenStream("5", tools::kStorageRead, s), tools::kStorageOk);
        // A stream that could not be opened gives an empty result, which the check below rejects.
        // Otherwise two failed reads would compare as equal.
        std::vector<uint8_t> bytes(s ? s->Remaining() : 0);
        if (s && !bytes.empty()) s->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    };
    const auto before = streamBytes();
    ASSERT_FALSE(before.empty());

    // The manager must release the file before it is removed, and a new one then starts with no
    // definitions at all.
    DeleteFormatManager();
    std::filesystem::remove(File("format.cal"));
    TwFormatManager* m = Start();
    EXPECT_TRUE(m->WasCreated());
    EXPECT_TRUE(m->ShouldRewriteObjects());
    {
        // Makes sure the container below really is asked to rewrite; in another mode, unchanged
        // bytes would prove nothing.
        ASSERT_EQ(GetStoredContainerLoadMode(), TwStoredContainer::LoadMode::kRewrite);
        TwStoredContainer people(U(u"People"), data, PersonV2<SmallTag>::StaticDescriptor(),
                                 GetStoredContainerLoadMode());
        // The unreadable object is neither loaded with default values nor dropped: its stream is
        // listed as unread instead.
        EXPECT_EQ(people.GetObjectCount(), 0);
        ASSERT_EQ(people.GetUnreadStreams().size(), 1u);
    }
    // Compared after the container is gone, so a write made while it closes would be noticed too.
    EXPECT_EQ(streamBytes(), before);
}

TEST_F(TwFormatManagerTest, VersionListGoesToTheGivenFolder) {
    // Touches the class before the list is written, because the test looks for TestItem in it.
    ItemClass();
    ASSERT_TRUE(TwFormatManager::WriteVersionList(tools::Path(dir_)));
    const auto bytes = FileBytes(File("versions.txt"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("TwVersionClass: 4\r\n"), std::string::npos);
    EXPECT_NE(text.find("TestItem: 6\r\n"), std::string::npos);
    EXPECT_NE(text.find("TwStoredClassInfo: 0\r\n"), std::string::npos);
    EXPECT_EQ(text.find("UString"), std::string::npos) << "object classes only";
    size_t lines = 0;
    // Goes from one line feed to the next, searching again at at + 1, and expects a carriage
    // return before each of them.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        EXPECT_EQ(text[at - 1], '\r');
        ++lines;
    }
    EXPECT_GT(lines, 5u);

    std::string error;
    // An empty path is refused with a message. The successful call above shows that the error
    // argument may be left out.
    EXPECT_FALSE(TwFormatManager::WriteVersionList(tools::Path(), &error));
    EXPECT_FALSE(error.empty());
    // A folder that does not exist makes the call fail; it is not created on the way.
    EXPECT_FALSE(TwFormatManager::WriteVersionList(tools::Path(dir_).Append("missing"), &error));
}

// Exit destroys class descriptors in an order nobody controls; a program that
// returns from main with the manager in place must still end cleanly, and
// what it recorded must be in the store.
TEST_F(TwFormatManagerTest, AProgramMayEndWithoutDeletingTheManager) {
    // The helper program is expected beside the test's own executable, which the link under /proc
    // names whatever the current directory is.
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "format_manager_exit").string();
    std::vector<std::string> args = {program, dir_};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change from here on. The null
    // added afterwards marks the end of the list, as posix_spawn requires.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 means that the child was started. The
    // folder passed as its argument is where the store is looked for below.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0) << program;
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only that case is tried again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit code has a meaning only if the child ended normally, so death by a signal is ruled
    // out first.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "see the exit codes in format_manager_exit.cpp";

    // The definitions as stored (the defaults hold values of classes only
    // the program knows).
    tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
    // Opened directly, with no manager, so that no upgrade or registration can alter what the
    // child left behind.
    ASSERT_EQ(storage->Open(File("format.cal")), tools::kStorageOk);
    TwStoredContainer classes(U(u"FormatManager"), storage, GetTwStoredClassInfoClass());
    EXPECT_TRUE(classes.GetUnreadStreams().empty());
    const auto records = Records<TwStoredClassInfo>(&classes);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const TwStoredClassInfo* r) {
        // More than two properties shows that the definition was stored with its content and not
        // just under its name.
        return r->ClassName == U(u"TestExitRecord") && r->PropertyList.Count() > 2;
    }));
}

}  // namespace
