// The seed inputs that our own writers make: marshalled anys for marshal_any,
// value byte forms of every registered type for value_bytes, marshalled
// property structs and lists for remote_structs and remote_lists, update
// blocks for update_block, and objects
// written under older class versions for object_stream. "write" puts them
// into a corpus folder; "check" tells whether the folder still holds exactly
// those bytes, so a changed wire or stream form, or a new type, shows as
// stale seeds.
//
//   make_fuzz_seeds write|check CORPUS_FOLDER
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "fuzz/older_classes.h"
#include "fuzz/remote_types.h"
#include "fuzz/value_bytes_types.h"
#include "platform/binding/any.h"
#include "platform/binding/marshal.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/tools/date_time.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/string.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using binding::Any;
using binding::Sequence;
using binding::UString;

// One corpus file: main writes it to corpus/target/name with bytes as its whole content. Target
// and name together must be unique, since a second seed with the same pair would overwrite the
// first, and "check" would then report the first as stale if its bytes differ.
struct Seed {
    std::string target;
    std::string name;
    std::vector<uint8_t> bytes;
};

// Writes into a fresh stream on each call, so the bytes of a seed do not depend on the seeds made
// before it.
std::vector<uint8_t> Marshalled(const Any& any) {
    binding::MemoryMarshalStream out;
    binding::WriteAny(out, any);
    return out.Bytes();
}

// The element argument describes one entry, not the sequence: a sequence of byte sequences is made
// with ByteType()->SequenceType() and T = Sequence. T has to be the C++ type that element
// describes, because the entries are assigned through Element<T>.
template <class T>
Any SequenceAny(const binding::TypeDescription* element, std::initializer_list<T> values) {
    Sequence s(element, values.size());
    size_t i = 0;
    for (const T& v : values) s.Element<T>(i++) = v;
    Any any;
    any.SetSequence(s);
    return any;
}

void AddMarshalSeeds(std::vector<Seed>& seeds) {
    // Marshals at once, inside the call. That lets the code below refill the single any "a" again
    // and again: each seed gets the value that "a" held at its own add.
    auto add = [&](const char* name, const Any& any) { seeds.push_back({"marshal_any", name, Marshalled(any)}); };
    Any a;
    add("void", a);
    a.SetBool(true);
    add("boolean", a);
    // 200 lies above 127, so a reader that took the byte as signed would see -56.
    a.SetByte(200);
    add("byte", a);
    a.SetInt16(-2);
    add("int16", a);
    // Four different bytes, so a change of byte order shows in the seed: 12 34 56 78 against 78 56
    // 34 12.
    a.SetInt32(0x12345678);
    add("long", a);
    a.SetDouble(-0.5);
    add("double", a);
    // Five UTF-16 units, two of them outside ASCII; as UTF-8 the same text takes seven bytes. A
    // mix-up of units and bytes in a length would show here.
    a.SetString(u"Gr\u00fc\u00dfe");
    add("string", a);
    a.SetInterface({}, binding::XInterfaceType());
    add("null_interface", a);

    add("long_sequence", SequenceAny<int32_t>(binding::Int32Type(), {1, -2, 0x7FFFFFFF}));
    add("string_sequence", SequenceAny<UString>(binding::StringType(), {UString(u"a"), UString(u"bc")}));
    {
        // Only the last of the three bytes is set here. The outer sequence below pairs this one
        // with an empty sequence, so both a filled and an empty inner length are covered.
        Sequence bytes(binding::ByteType(), 3);
        bytes.Element<uint8_t>(2) = 0xFF;
        add("byte_sequence_sequence",
            SequenceAny<Sequence>(binding::ByteType()->SequenceType(), {bytes, Sequence(binding::ByteType())}));
    }
    {
        Any voids;
        voids.SetSequence(Sequence(binding::VoidType(), 3));
        add("void_sequence", voids);
    }
    {
        Any inner;
        inner.SetString(u"inner");
        add("any_in_any", Any(binding::AnyType(), &inner));

        Any number;
        number.SetInt32(7);
        // Three entries of different content in one sequence: a string, an int32 and an any that
        // was never set. Each entry has to carry its own type, as the element type says only
        // "any".
        add("any_sequence", SequenceAny<Any>(binding::AnyType(), {inner, number, Any()}));
    }
    {
        binding::PropertyValue v;
        v.name = u"Title";
        v.handle = 3;
        v.type = binding::StringType();
        v.attributes = 0x11;
        v.value.SetString(u"Meeting");
        v.state = 1;
        add("property_value", Any(binding::PropertyValueType(), &v));

        binding::Property p;
        p.name = u"Start";
        p.handle = 1;
        p.type = objmodel::DateTimeType();
        // The second property is left as constructed, next to one with its name, handle and type
        // filled in.
        add("property_sequence", SequenceAny<binding::Property>(binding::PropertyType(), {p, binding::Property()}));

        binding::NamedValue n;
        n.name = u"Count";
        n.value.SetInt16(12);
        add("named_value", Any(binding::NamedValueType(), &n));

        binding::PropertyChangeEvent e;
        e.propertyName = u"End";
        e.further = true;
        e.oldValue.SetBool(false);
        add("change_event", Any(binding::PropertyChangeEventType(), &e));
    }
    // The number holds year, month and day as decimal digits: 20240229 is 29 February 2024, a date
    // that exists only in a leap year.
    add("date", objmodel::ToAny(tools::Date(20240229)));
    add("time", objmodel::ToAny(tools::Time(23595999)));
    add("date_time", objmodel::ToAny(tools::DateTime(tools::Date(19991231), tools::Time(12000000))));
    // A duration is a plain int32_t in C++, so an overload chosen by argument type could not tell
    // it from a number; hence a function with its own name.
    add("duration", objmodel::DurationToAny(-3600));
}

// T must be the C++ type behind the given type: uint8_t for bool, int32_t for a duration,
// TwValueHolder for any. Nothing here compares the two, so a wrong pair compiles.
template <class T>
TwValueHolder Holding(TwNamedObject* type, const T& value) {
    TwValueHolder h;
    h.SetValue(&value, type);
    return h;
}

// Ends the run with status 1, the same as a failed check. All seeds are built before main touches
// the corpus, so a failure here in "write" mode leaves the folder as it was.
[[noreturn]] void Fail(const std::string& what) {
    std::printf("%s\n", what.c_str());
    std::exit(1);
}

constexpr tools::Date kSeedDate(20240229);
constexpr tools::Time kSeedTime(12304500);

// Defaults that read the clock get fixed values, so the seeds stay the same
// from run to run.
void PinClocks(const TwNamedObject* type, void* value) {
    // Types are told apart by the address of their descriptor, and value must point at storage of
    // exactly that type, as the casts rely on it. Only dates, times and object classes are
    // handled; a value of another kind, such as a list, an optional or an any, is left as it is
    // and not searched.
    if (type == GetDateType()) {
        *static_cast<tools::Date*>(value) = kSeedDate;
    } else if (type == GetTimeType()) {
        *static_cast<tools::Time*>(value) = kSeedTime;
    } else if (type == GetDateTimeType()) {
        *static_cast<tools::DateTime*>(value) = tools::DateTime(kSeedDate, kSeedTime);
    } else if (type->GetKind() == TwNamedObject::kKindObjectClass ||
               type->GetKind() == TwNamedObject::kKindGenericObjectClass) {
        // The two kinds tested above are what make this cast valid.
        const auto* cls = static_cast<const TwObjectClass*>(type);
        TwObject& object = *cls->ObjectFromValue(value);
        for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
            const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
            // MemberOf gives the place of the property inside the object, so the recursive call
            // overwrites a date or time there directly. A property that is itself an object is
            // walked the same way, down to its own dates and times.
            PinClocks(d.GetType(), d.MemberOf(object));
        }
    }
}

// A file name for a type name: "[]" and "?" spelt out, anything else that is
// not a letter or digit as "_".
std::string SeedName(const binding::UString& typeName) {
    // For example "[][]?a.b" becomes "list_of_list_of_optional_a_b". Types whose names differ only
    // in replaced characters, such as "a.b" and "a_b", would get the same file name.
    std::string name;
    const std::string text = binding::Narrow(typeName);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both characters must be there: the extra step skips the "]", while a "[" on its own
        // falls through to the last branch and becomes "_".
        if (c == '[' && i + 1 < text.size() && text[i + 1] == ']') {
            name += "list_of_";
            ++i;
        } else if (c == '?') {
            name += "optional_";
        } else {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold for bytes from 0x80 up.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
    }
    return name;
}

// Each input is a selector of fixed size that names the type, followed by the value's byte form.
// The selector depends on the target's type list, so a changed list can make seeds stale although
// no value changed.
void AddValueSeeds(std::vector<Seed>& seeds) {
    auto add = [&](const std::string& name, const TwValueHolder& value) {
        uint8_t selector[fuzz::kValueBytesSelector];
        // The selector comes from the type the holder reports, so a value seeded here must have
        // its type in the target's list; otherwise the run stops instead of writing an input the
        // target would read as something else.
        if (!fuzz::ValueBytesSelector(value.GetType(), selector)) {
            Fail("seed " + name + ": its type is not in the value-bytes list");
        }
        binding::Sequence bytes;
        if (!value.ToBytes(bytes)) Fail("seed " + name + ": the value cannot be written");
        std::vector<uint8_t> input(std::begin(selector), std::end(selector));
        const auto* data = static_cast<const uint8_t*>(bytes.Data());
        input.insert(input.end(), data, data + bytes.Length());
        seeds.push_back({"value_bytes", name, std::move(input)});
    };
    // The default value of every type the target reads.
    for (TwNamedObject* type : fuzz::ValueBytesTypes()) {
        // The order matters: the default is made first, then its clock values are overwritten in
        // place, and only then does add turn it into bytes. Pinning after add would leave the
        // current time in the seed.
        TwValueHolder value;
        value.CreateDefault(type);
        PinClocks(type, value.GetMutableValue());
        add("default_" + SeedName(type->GetName()), value);
    }
    add("bool", Holding(GetBoolType(), uint8_t{1}));
    add("int16", Holding(GetInt16Type(), int16_t{-3}));
    add("uint16", Holding(GetUInt16Type(), uint16_t{65535}));
    // Above the int32 maximum of 2147483647; the same 32 bits read as signed would give
    // -294967296.
    add("uint32", Holding(GetUInt32Type(), uint32_t{4000000000u}));
    add("int32", Holding(GetInt32Type(), int32_t{-7}));
    add("double", Holding(GetDoubleType(), 2.5));
    add("time", Holding(GetTimeType(), tools::Time(12304500)));
    add("date", Holding(GetDateType(), tools::Date(20240229)));
    add("string", Holding(GetStringType(), tools::String("text")));
    add("duration", Holding(GetDurationType(), int32_t{-3600}));
    // Kept in a holder because it serves three times: as the content of an any, as a plain string
    // and as the first list entry.
    const TwValueHolder text = Holding(GetUStringType(), UString(u"Gr\u00fc\u00dfe"));
    add("any", Holding(GetAnyType(), text));
    add("ustring", text);
    add("split_ustring", Holding(GetSplitUStringType(), UString(u"a, b ,c")));
    add("date_time", Holding(GetDateTimeType(), tools::DateTime(tools::Date(19991231), tools::Time(23595999))));
    {
        TwValueList texts(GetUStringType());
        // Insert takes the address of an element value. GetValue() gives that of the string inside
        // the holder, as &second does for a plain UString.
        texts.Insert(0, text.GetValue());
        const UString second(u"bc");
        texts.Insert(1, &second);
        add("ustring_list", Holding(GetSequenceType(GetUStringType()), texts));

        TwValueList anys(GetAnyType());
        const TwValueHolder number = Holding(GetInt32Type(), int32_t{1});
        // Here the holder itself is the element, since the list is one of anys, so its own address
        // is passed and not GetValue(). The three entries are a number, a list and an empty
        // holder.
        anys.Insert(0, &number);
        const TwValueHolder list = Holding(GetSequenceType(GetUStringType()), texts);
        anys.Insert(1, &list);
        const TwValueHolder none;
        anys.Insert(2, &none);
        add("any_list", Holding(GetSequenceType(GetAnyType()), anys));
    }
    {
        TwValueHolder optional;
        optional.CreateDefault(GetOptionalType(GetInt32Type()));
        add("optional_unset", optional);
        const int32_t five = 5;
        TwValueHolder set;
        set.CreateDefault(GetOptionalType(GetInt32Type()));
        // Gives the optional a value in place; the holder keeps its optional type, so the seed
        // differs from "optional_unset" in content and not in type.
        AssignOptionalValue(set.GetType(), &five, set.GetMutableValue());
        add("optional_set", set);
    }
    {
        // Void has no C++ value whose address Insert could take, so the entries are made with
        // InsertDefault. The outer list then holds one list of two voids and one default list.
        TwValueList inner(GetVoidType());
        inner.InsertDefault(0);
        inner.InsertDefault(1);
        TwValueList outer(GetSequenceType(GetVoidType()));
        outer.Insert(0, &inner);
        outer.InsertDefault(1);
        add("void_lists", Holding(GetSequenceType(GetSequenceType(GetVoidType())), outer));
    }
    {
        TwPropertyValue v;
        v.PropertyName = u"Title";
        v.Value = Holding(GetUStringType(), UString(u"Meeting"));
        add("property_value", Holding(GetTwPropertyValueClass(), v));

        TwPropertySetQuery q;
        // Append returns a pointer to the new entry inside q.Query, so the lines below fill the
        // term in the list itself. The term asks for a Start on or after 1 January 2024.
        TwPropertyQuery* term = q.Query.Append();
        term->PropertyName = u"Start";
        term->Operator = TwMatchOp::kGreaterOrEqual;
        term->Value = Holding(GetDateType(), tools::Date(20240101));
        add("property_set_query", Holding(GetTwPropertySetQueryClass(), q));
    }
}

TwPropertyValue SampleValue(const char16_t* name, const TwValueHolder& value) {
    TwPropertyValue v;
    v.PropertyName = name;
    v.Value = value;
    return v;
}

// op can combine TwMatchOp values with "|", as the Title term in AddRemoteSeeds does with
// kContains and kIgnoreCase.
TwPropertyQuery SampleTerm(const char16_t* name, uint16_t op, const TwValueHolder& value) {
    TwPropertyQuery q;
    q.PropertyName = name;
    q.Operator = op;
    q.Value = value;
    return q;
}

// Type is taken from the default value, as the name of its type, so the two cannot disagree.
TwPropertyInfx SampleInfo(const char16_t* name, const TwValueHolder& value, uint16_t flags) {
    TwPropertyInfx info;
    info.PropertyName = name;
    info.Type = value.GetType()->GetName();
    info.Flags = flags;
    info.Default = value;
    return info;
}

// Every update starts with a Title and a Priority. A caller that wants other values has to clear
// them first, as the month below does, or adds its own behind them.
TwPropertySetUpdate SampleUpdate(const char16_t* uid, uint16_t type) {
    TwPropertySetUpdate u;
    u.Uid = uid;
    u.Type = type;
    u.Values.Append(SampleValue(u"Title", Holding(GetUStringType(), UString(u"Meeting"))));
    u.Values.Append(SampleValue(u"Priority", Holding(GetUInt16Type(), uint16_t{2})));
    return u;
}

void AddRemoteSeeds(std::vector<Seed>& seeds) {
    // value is an untyped pointer and must point at the C++ struct that the remote type stands
    // for; for the any type that is a TwValueHolder.
    auto addStruct = [&](const char* name, const binding::TypeDescription* type, const void* value) {
        // The position in kRemoteStructTypes becomes the first input byte. Reordering that list
        // therefore changes the seeds, and "check" reports them until they are written again.
        uint8_t selector = 0;
        while (selector < fuzz::kRemoteStructTypes.size() && fuzz::kRemoteStructTypes[selector]() != type) ++selector;
        if (selector == fuzz::kRemoteStructTypes.size()) Fail(std::string("seed ") + name + ": no such remote struct");
        // The braces matter: they make a vector of one byte holding the selector. With parentheses
        // a selector of 3 would give three zero bytes.
        std::vector<uint8_t> input{selector};
        const std::vector<uint8_t> bytes = fuzz::MarshalledStruct(type, value);
        input.insert(input.end(), bytes.begin(), bytes.end());
        seeds.push_back({"remote_structs", name, std::move(input)});
    };
    const TwValueHolder title = Holding(GetUStringType(), UString(u"Meeting"));
    const TwValueHolder start = Holding(GetDateType(), kSeedDate);
    const TwValueHolder count = Holding(GetInt32Type(), int32_t{-4});
    TwValueList texts(GetUStringType());
    texts.Insert(0, title.GetValue());
    const TwValueHolder list = Holding(GetSequenceType(GetUStringType()), texts);
    const TwValueHolder stamp = Holding(GetDateTimeType(), tools::DateTime(kSeedDate, kSeedTime));
    const TwValueHolder inner = Holding(GetTwPropertyValueClass(), SampleValue(u"Title", title));
    const TwValueHolder none;

    addStruct("any_ustring", GetTwAnyRoxType(), &title);
    addStruct("any_list", GetTwAnyRoxType(), &list);
    addStruct("any_date_time", GetTwAnyRoxType(), &stamp);
    addStruct("any_struct", GetTwAnyRoxType(), &inner);
    addStruct("any_void", GetTwAnyRoxType(), &none);
    TwPropertyName name;
    name.PropertyName = u"Title";
    addStruct("property_name", GetTwPropertyNameRoxType(), &name);
    const TwPropertyValue value = SampleValue(u"Count", count);
    addStruct("property_value", GetTwPropertyValueRoxType(), &value);
    const TwPropertyQuery term = SampleTerm(u"Start", TwMatchOp::kGreaterOrEqual, start);
    addStruct("property_query", GetTwPropertyQueryRoxType(), &term);
    TwPropertySetQuery query;
    query.Type = 1;
    query.Query.Append(term);
    query.Query.Append(SampleTerm(u"Title", TwMatchOp::kContains | TwMatchOp::kIgnoreCase, title));
    addStruct("property_set_query", GetTwPropertySetQueryRoxType(), &query);
    const TwPropertySetUpdate update = SampleUpdate(u"item-1", 3);
    addStruct("property_set_update", GetTwPropertySetUpdateRoxType(), &update);
    const TwPropertyInfx info = SampleInfo(u"Count", count, 9);
    addStruct("property_info", GetTwPropertyInfoRoxType(), &info);

    // Picks the reader by the list's element type and takes the first match, then puts its index
    // in front of the bytes as addStruct does.
    auto addList = [&](const char* name, const TwValueList& entries) {
        uint8_t selector = 0;
        while (selector < fuzz::kRemoteLists.size() &&
               fuzz::kRemoteLists[selector].element() != entries.GetElementType()) {
            ++selector;
        }
        if (selector == fuzz::kRemoteLists.size()) Fail(std::string("seed ") + name + ": no such remote list");
        std::vector<uint8_t> input{selector};
        const std::vector<uint8_t> bytes = fuzz::MarshalledList(fuzz::kRemoteLists[selector], entries);
        input.insert(input.end(), bytes.begin(), bytes.end());
        seeds.push_back({"remote_lists", name, std::move(input)});
    };
    TwPropertyNameList names;
    names.Append(name);
    TwPropertyName other;
    other.PropertyName = u"Start";
    names.Append(other);
    addList("property_names", names);
    TwPropertyInfxList infos;
    infos.Append(info);
    infos.Append(SampleInfo(u"Title", title, 0));
    addList("property_infos", infos);
    addList("property_queries", query.Query);
    TwPropertyValueList values;
    values.Append(value);
    values.Append(SampleValue(u"Categories", list));
    addList("property_values", values);
    TwPropertySetUpdateList updates;
    updates.Append(update);
    updates.Append(SampleUpdate(u"item-2", 1));
    addList("property_set_updates", updates);
    // An empty list still knows its element type, so it finds its selector like a filled one.
    addList("no_property_set_updates", TwPropertySetUpdateList());

    // The same block gives two seeds: inside its remote struct, behind a selector byte, and bare
    // for update_block, which gets the block's bytes with nothing in front.
    TwPropertySetUpdateBlock block;
    if (!WritePropertySetUpdateBlock(updates, block.bytes)) Fail("seed update block: the list cannot be written");
    addStruct("property_set_update_block", GetTwPropertySetUpdateBlockRoxType(), &block);
    seeds.push_back({"update_block", "property_set_updates", block.bytes});
    TwPropertySetUpdateList odd;
    odd.Append(SampleUpdate(u"item-3", 2));
    // This update ends up with four values: Title and Priority from SampleUpdate, then a list of
    // strings and a value that holds nothing.
    odd.At(0)->Values.Append(SampleValue(u"Categories", list));
    odd.At(0)->Values.Append(SampleValue(u"Nothing", none));
    std::vector<uint8_t> oddBytes;
    if (!WritePropertySetUpdateBlock(odd, oddBytes)) Fail("seed update block: the list cannot be written");
    seeds.push_back({"update_block", "list_and_void_values", std::move(oddBytes)});
    std::vector<uint8_t> empty;
    // Having no updates is not an error: the writer must succeed for an empty list too, and what
    // it writes becomes the seed.
    if (!WritePropertySetUpdateBlock(TwPropertySetUpdateList(), empty)) Fail("seed update block: nothing to write");
    seeds.push_back({"update_block", "no_updates", std::move(empty)});
    // Texts short and long, ASCII and not, and times, as a month's answer holds.
    TwPropertySetUpdateList month;
    // A fixed time and not the current one, for the same reason that PinClocks exists: the bytes
    // must be equal in every run.
    const tools::DateTime startTime(tools::Date(20250301), tools::Time(8, 30));
    // The loop variable hides the holder called title from further up; in here it is a plain
    // character pointer.
    for (const char16_t* title : {u"Lunch", u"Quarterly planning meeting", u"Caf\u00e9 with \u00c5sa"}) {
        TwPropertySetUpdate* entry = month.Append(SampleUpdate(u"an-item-with-a-long-uid", 2));
        // Drops the values that SampleUpdate put in. Without this each entry would hold two Title
        // values and a Priority as well.
        entry->Values.Clear();
        entry->Values.Append(SampleValue(u"Title", Holding(GetUStringType(), UString(title))));
        entry->Values.Append(SampleValue(u"StartDate", Holding(GetDateTimeType(), startTime)));
    }
    std::vector<uint8_t> monthBytes;
    if (!WritePropertySetUpdateBlock(month, monthBytes)) Fail("seed update block: the month cannot be written");
    seeds.push_back({"update_block", "texts_and_times", std::move(monthBytes)});
}

// Objects as the older versions of their classes wrote them, in the full and
// the change form.
void AddOlderObjectSeeds(std::vector<Seed>& seeds) {
    // Entry i of kOlderClassChanges belongs to entry i of OlderClasses, so both lists must keep
    // the same order and the second must be at least as long as the first.
    for (size_t i = 0; i < fuzz::OlderClasses().size(); ++i) {
        const fuzz::OlderClass& entry = fuzz::OlderClasses()[i];
        // Names the property whose type differs between versions. It is set to -70000 below, which
        // needs 32 bits, as an int16 ends at -32768.
        const fuzz::OlderClassChange& change = fuzz::kOlderClassChanges[i];
        TwGenericObjectClass* cls = entry.older.get();
        TwValueHolder value;
        value.CreateDefault(cls);
        PinClocks(cls, value.GetMutableValue());
        // A reference into the storage of value, not a copy: what set changes is what the streams
        // below write, and value has to stay alive until then.
        TwObject& object = *cls->ObjectFromValue(value.GetMutableValue());
        auto set = [&](const char16_t* property, const TwValueHolder& v) {
            // A misspelt or removed property name is caught by the result of SetPropertyValue,
            // since what FindProperty returns is not looked at separately.
            if (!object.SetPropertyValue(cls->FindProperty(UString(property)), v)) {
                Fail("seed object: no property " + binding::Narrow(UString(property)));
            }
        };
        set(fuzz::kRetiredProperty, Holding(GetUStringType(), UString(u"from before")));
        set(change.retyped, Holding(GetInt32Type(), int32_t{-70000}));
        set(u"Uid", Holding(GetUStringType(), UString(u"older-1")));

        const std::string name = "older_" + binding::Narrow(cls->GetName());
        // The same object is written twice, once whole and once through WriteChanges, and gives
        // two files told apart by "_full" and "_changes".
        for (const bool changes : {false, true}) {
            tools::MemoryStream out;
            const bool written =
                changes ? TwObjectStream::WriteChanges(object, out) : TwObjectStream::Write(object, out);
            if (!written) Fail("seed " + name + ": the object cannot be written");
            seeds.push_back({"object_stream", name + (changes ? "_changes" : "_full"),
                             std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength())});
        }
    }
}

bool Write(const fs::path& file, const std::vector<uint8_t>& bytes) {
    // Truncating matters when a seed gets shorter, as the tail of the old file would otherwise
    // remain; binary mode keeps the bytes from being translated.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators take every byte, blanks and line ends included. A file that cannot
    // be opened reads as empty, so main asks whether it exists before comparing.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    // With any other number of arguments the mode is empty, matches neither word and leads to the
    // usage text and status 2. Status 1 is for seeds that failed, 0 for none.
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode != "write" && mode != "check") {
        std::printf("usage: %s write|check CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[2];
    // The type list first, before any seed makes more derived types.
    fuzz::ValueBytesTypes();
    std::vector<Seed> seeds;
    AddMarshalSeeds(seeds);
    AddValueSeeds(seeds);
    AddRemoteSeeds(seeds);
    AddOlderObjectSeeds(seeds);
    int failed = 0;
    // Goes by the seeds and not by the folder: other files in the corpus, such as inputs found by
    // a fuzzing run, are neither removed nor reported. A failed seed is counted and the loop goes
    // on, so one run names all of them.
    for (const Seed& seed : seeds) {
        const fs::path file = corpus / seed.target / seed.name;
        if (mode == "write") {
            fs::create_directories(file.parent_path());
            if (!Write(file, seed.bytes)) {
                std::printf("%s could not be written\n", file.c_str());
                ++failed;
            }
        } else if (!fs::exists(file) || Read(file) != seed.bytes) {
            std::printf("%s is missing or stale: run make_fuzz_seeds write %s\n", file.c_str(), corpus.c_str());
            ++failed;
        }
    }
    // The first number counts all seeds, the failed ones included: with 2 of 100 failing it prints
    // 100 and 2.
    std::printf("%zu seeds %s, %d failed\n", seeds.size(), mode == "write" ? "written" : "checked", failed);
    return failed == 0 ? 0 : 1;
}
