/*
 * Reads the address book's source and its field mapping from the path settings and returns the
 * mapping as two parallel string sequences. getFields splits the setting into entries and each
 * entry into a pair, so index k in fields belongs to index k in columns.
 */
#include "client/reminders/AddressBookFields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/immortal.h"
#include "platform/tools/path_settings.h"
#include "platform/tools/ref.h"

namespace {

// Returns at least one part, even for empty text, and keeps empty parts: "a;;b" gives "a", "" and
// "b". The parts are views into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

const binding::ClassRecord* AddressBookFields::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{u"AddressBookFields", nullptr, {GetXAddressBookFieldsRoxType()}, [] {
                                 const binding::Reference<AddressBookFields> made = tools::Make<AddressBookFields>();
                                 return binding::Reference<binding::XInterface>(
                                     static_cast<XAddressBookFields*>(made.get()));
                             }});
    return record.get();
}

bool AddressBookFields::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXAddressBookFields()) {
        out.Set(static_cast<XAddressBookFields*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void AddressBookFields::getFields(binding::UString& location, binding::Sequence& fields, binding::Sequence& columns) {
    const tools::PathSettings* settings = tools::GetPathSettings();
    if (settings == nullptr) return;
    const std::optional<std::string> source = settings->GetPath(tools::kPathAddressBookSource);
    const std::optional<std::string> mapping = settings->GetPath(tools::kPathAddressBookColumns);
    // With one setting present the call goes on: a mapping without a source sets location to an
    // empty string.
    if (!source && !mapping) return;
    location = binding::Wide(source.value_or(std::string()));
    // An empty mapping is caught here because Split would turn it into one blank entry.
    const std::vector<std::string_view> entries =
        mapping && !mapping->empty() ? Split(*mapping, ';') : std::vector<std::string_view>();
    binding::Sequence names(binding::StringType(), entries.size());
    binding::Sequence targets(binding::StringType(), entries.size());
    for (size_t k = entries.size(); k-- > 0;) {
        const std::vector<std::string_view> pair = Split(entries[k], ':');
        names.Element<binding::UString>(k) = binding::Wide(pair[0]);
        // "Name:First" gives Name and First, and "Name" alone gets an empty column, which keeps
        // both sequences equally long. Parts after a second colon are ignored.
        targets.Element<binding::UString>(k) = binding::Wide(pair.size() > 1 ? pair[1] : std::string_view());
    }
    fields = std::move(names);
    columns = std::move(targets);
}
