/*
 * Checks how a record turns a mapping text such as "URL:HOME;Mail:EMAIL" into reads of an
 * address-book row. The record is built from that text, a list of allowed fields and the row; a
 * read looks up the field's column and asks the row for it by name. The row here keeps a log of
 * the names it was asked for, so the tests see the requests as well as the values. Unknown columns
 * and wrong types end in void or fallback values, while other errors of the row pass through to
 * the caller.
 */
#include "core/remote/TwABMappedRecord.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/type_description.h"
#include "platform/tools/ref.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;

// An address-book row: its columns, and every name it was asked for. An
// unknown column (the empty name too) raises UnknownPropertyException; the
// column "Broken" raises another exception.
class Row : public binding::RemoteObject, public binding::XPropertyAccessor {
public:
    Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const UString&, const Any&) override {}
    Any GetPropertyValue(const UString& name) override {
        // Logged before any check, so names that the row then refuses appear in the log too.
        asked.push_back(binding::Narrow(name));
        // Deliberately not an UnknownPropertyException, which the record turns into a void value.
        // This one has to get past it.
        if (name == UString(u"Broken")) throw binding::RbSystemException(u"row lost");
        const auto it = columns.find(binding::Narrow(name));
        if (it == columns.end()) throw binding::UnknownPropertyException(name);
        return it->second;
    }
    void AddChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}

    std::map<std::string, Any> columns;
    std::vector<std::string> asked;
};

Any Text(const char16_t* s) {
    Any a;
    a.SetString(s);
    return a;
}

Any Bool(bool b) {
    Any a;
    a.SetBool(b);
    return a;
}

// The null pointer ends the list. The record is given no length, so a list without it would be
// read past its end.
constexpr const char16_t* kFields[] = {u"Mail", u"URL", u"Invite", nullptr};

struct Fixture {
    Fixture() {
        row->columns = {{"EMAIL", Text(u"ann@example.org")},
                        {"OTHER", Text(u"other@example.org")},
                        {"HOME", Text(u"http://ann.example.org")},
                        {"FLAG", Bool(true)}};
    }
    Reference<Row> row{tools::Make<Row>().get()};
};

TEST(TwABMappedRecord, FieldsReadTheirColumnsTheFrontMappingWins) {
    Fixture f;
    // Mail is mapped twice and the entry nearer the front, EMAIL, is used. URL stands before Mail
    // here but after it in kFields, so the order of the text need not follow the order of the
    // fields.
    const TwABMappedRecord record(u"URL:HOME;Mail:EMAIL;Mail:OTHER", kFields, Reference<binding::XPropertyAccessor>(f.row.get()));
    EXPECT_EQ(record.GetColumn(u"Mail"), UString(u"EMAIL"));
    EXPECT_EQ(record.GetColumn(u"URL"), UString(u"HOME"));
    EXPECT_EQ(record.GetColumn(u"Invite"), UString());
    EXPECT_EQ(record.GetString(u"Mail"), UString(u"ann@example.org"));
    EXPECT_EQ(record.GetString(u"URL"), UString(u"http://ann.example.org"));

    // Invite has no column: the row is asked for the empty name and refuses it.
    f.row->asked.clear();
    EXPECT_TRUE(record.GetValue(u"Invite").IsVoid());
    EXPECT_EQ(f.row->asked, std::vector<std::string>{""});
    // A field not among the record's fields is never asked for.
    f.row->asked.clear();
    EXPECT_TRUE(record.GetValue(u"Phone").IsVoid());
    EXPECT_TRUE(f.row->asked.empty());
}

TEST(TwABMappedRecord, TypedReadsFallBackOnTheWrongTypeOrAMissingColumn) {
    Fixture f;
    // Each entry sets up one case: a boolean column, a string column, a column the row lacks, and
    // a field that is not in kFields.
    const TwABMappedRecord record(u"Mail:FLAG;URL:HOME;Invite:MISSING;Phone:HOME", kFields,
                                  Reference<binding::XPropertyAccessor>(f.row.get()));
    EXPECT_EQ(record.GetString(u"Mail"), UString());  // holds a boolean
    // The fallback is false, so the true can only have come from the row's FLAG column.
    EXPECT_TRUE(record.GetBool(u"Mail", false));
    // Asked with both fallbacks, here and on the next line, to show that the caller's value comes
    // back and not a fixed one.
    EXPECT_FALSE(record.GetBool(u"URL", false));  // holds a string
    EXPECT_TRUE(record.GetBool(u"URL", true));
    EXPECT_TRUE(record.GetValue(u"Invite").IsVoid());  // the row lacks the column
    EXPECT_TRUE(record.GetBool(u"Invite", true));
    EXPECT_EQ(record.GetColumn(u"Phone"), UString());  // not a field of the record

    // Other failures of the row reach the caller.
    const TwABMappedRecord broken(u"Mail:Broken", kFields, Reference<binding::XPropertyAccessor>(f.row.get()));
    EXPECT_THROW((void)broken.GetValue(u"Mail"), binding::RbSystemException);
}

TEST(TwABMappedRecord, OddMappingTextsLeaveFieldsUnmapped) {
    Fixture f;
    // Between the semicolons stand empty entries, "Mail" without a colon, ":HOME" without a field,
    // and "URL:HOME:EXTRA", of which the first two parts count. Only URL ends up with a column.
    const TwABMappedRecord record(u";Mail;:HOME;URL:HOME:EXTRA;;", kFields, Reference<binding::XPropertyAccessor>(f.row.get()));
    EXPECT_EQ(record.GetColumn(u"Mail"), UString());
    EXPECT_EQ(record.GetColumn(u"URL"), UString(u"HOME"));
    EXPECT_EQ(record.GetString(u"URL"), UString(u"http://ann.example.org"));
}

}  // namespace
