/*
 * Loads one code table from a resource body and answers lookups between codes, names and images.
 * Read fills the parallel lists Codes, Names and Images, which are tied together by index alone
 * and may differ in length, so each lookup checks the index against the list it turns to. Loading
 * is all or nothing: damage empties the table and leaves the reason in loadError_. The constructor
 * that takes an id also reports that reason, while the one that takes a body leaves it to its
 * caller.
 */
#include "core/remote/TwResourceCodeTable.h"

#include "platform/binding/type_description.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"

TwResourceCodeTable::TwResourceCodeTable(const TwResId& id) {
    Read(id.FindBody(kOwnType), id.manager);
    if (!loadError_.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "resources",
                        "code table " + std::to_string(id.number) + " is damaged: " + loadError_);
    }
}

TwResourceCodeTable::TwResourceCodeTable(std::span<const uint8_t> body, tools::ResourceManager* manager) {
    Read(body, manager);
}

void TwResourceCodeTable::Read(std::span<const uint8_t> body, tools::ResourceManager* manager) {
    // An empty body is how a missing resource arrives; it leaves the table empty without an error.
    if (body.empty()) return;
    tools::ResourceBodyReader in(body);
    uint16_t flags = 0;
    std::string text;
    const auto readString = [&](binding::UString& out) {
        if (!in.GetString(text)) return false;
        out = binding::Wide(text);
        return true;
    };
    // The flags say which sections follow, always in the order pattern, name, names, codes,
    // images. Flags 13 (1 + 4 + 8), for instance, means a pattern, the names and the codes, with
    // no table name and no images. Once ok turns false, every later section is skipped.
    bool ok = in.Get16(flags);
    if (ok && (flags & 1) != 0) ok = readString(Pattern);
    if (ok && (flags & 2) != 0) ok = readString(Name);
    uint16_t count = 0;
    if (ok && (flags & 4) != 0 && (ok = in.Get16(count))) {
        for (uint16_t i = 0; ok && i < count; ++i) {
            auto name = std::make_unique<binding::UString>();
            if ((ok = readString(*name))) Names.push_back(std::move(name));
        }
    }
    if (ok && (flags & 8) != 0 && (ok = in.Get16(count))) {
        // Each code takes two bytes: a count the body cannot hold is damage.
        if (size_t{count} * 2 > in.Left()) {
            loadError_ = "more codes than the record holds";
            ok = false;
        }
        for (uint16_t i = 0; ok && i < count; ++i) {
            uint16_t code = 0;
            // Inserting at the current count appends, which keeps the codes in file order and so
            // in step with the names.
            ok = in.Get16(code) && Codes.Insert(code, Codes.Count());
        }
    }
    if (ok && (flags & 16) != 0 && (ok = in.Get16(count))) {
        for (uint16_t i = 0; ok && i < count; ++i) {
            uint16_t type = 0, number = 0;
            std::span<const uint8_t> entry;
            if (!(ok = in.GetEntry(type, entry))) break;
            tools::ResourceBodyReader image(entry);
            if (type != tools::kResourceTypeImage || !image.Get16(number)) {
                loadError_ = "an image entry is malformed";
                ok = false;
                break;
            }
            // Only the number, type and manager are kept here; the image itself is not loaded.
            auto ref = std::make_unique<TwResId>(number);
            ref->manager = manager;
            ref->type = tools::kResourceTypeImage;
            Images.push_back(std::move(ref));
        }
    }
    if (ok) return;
    // A specific reason set above wins, then the reader's own, then the general text, so a failed
    // load never ends with an empty error.
    if (loadError_.empty()) loadError_ = in.Why() != nullptr ? in.Why() : "the record is malformed";
    Name = Pattern = binding::UString();
    Names.clear();
    Images.clear();
    Codes.Remove(0, Codes.Count());
}

// The index is a signed int so that the loop can run below 0 and stop. With codes 7, 9, 7, looking
// up 7 gives index 2.
int TwResourceCodeTable::FindCode(uint16_t code) const {
    for (int i = Codes.Count() - 1; i >= 0; --i) {
        if (Codes.GetAt(static_cast<uint16_t>(i)) == code) return i;
    }
    return -1;
}

void TwResourceCodeTable::GetName(binding::UString& out, uint16_t code) const {
    const int i = FindCode(code);
    // A code may have no name when the table lists fewer names than codes; it then reads as not
    // found.
    if (i >= 0 && static_cast<size_t>(i) < Names.size()) {
        out = *Names[static_cast<size_t>(i)];
    } else {
        out = binding::UString(kNotFound);
    }
}

// Scans from the end like FindCode, so the later of two equal names wins. A name beyond the last
// code also gives 0, so 0 alone does not tell whether the name exists.
uint16_t TwResourceCodeTable::GetCode(const binding::UString& name) const {
    for (size_t i = Names.size(); i-- > 0;) {
        if (*Names[i] == name) return i < Codes.Count() ? Codes.GetAt(static_cast<uint16_t>(i)) : 0;
    }
    return 0;
}

// The pointer stays owned by the table and is good only until its entry in Images is removed.
const TwResId* TwResourceCodeTable::GetValue(uint16_t code) const {
    const int i = FindCode(code);
    return i >= 0 && static_cast<size_t>(i) < Images.size() ? Images[static_cast<size_t>(i)].get() : nullptr;
}

void TwResourceCodeTable::GetNames(binding::Sequence& out) const {
    binding::Sequence list(binding::StringType(), Names.size());
    for (size_t i = 0; i < Names.size(); ++i) list.Element<binding::UString>(i) = *Names[i];
    out = std::move(list);
}

void TwResourceCodeTable::DeleteImages(uint16_t start, uint16_t count) {
    if (count == 0 || start >= Images.size()) return;
    // Added as size_t so the sum cannot wrap at 16 bits, then clamped: with 5 images, start 3 and
    // count 65535 remove the last two.
    const size_t end = std::min<size_t>(Images.size(), size_t{start} + count);
    Images.erase(Images.begin() + start, Images.begin() + static_cast<std::ptrdiff_t>(end));
}
