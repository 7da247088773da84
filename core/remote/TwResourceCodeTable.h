// One code table from the library's resources: the display names (and
// images) of the 16-bit codes of the properties its wildcard Pattern
// matches, for the class its Name contains (empty: every class). The i-th
// code belongs to the i-th name and image. Lookups scan from the end, so a
// code listed twice answers with its later name, and never fail.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/remote/TwUINT16s.h"
#include "core/values/TwResId.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

class TwResourceCodeTable {
public:
    static constexpr uint16_t kOwnType = 501;
    static constexpr char16_t kNotFound[] = u"Not found";

    // A missing resource gives an empty table; a damaged one an empty table,
    // a diagnostic and GetLoadError.
    explicit TwResourceCodeTable(const TwResId& id);
    // Reads a body at hand (an entry of a set); images are looked up in manager.
    TwResourceCodeTable(std::span<const uint8_t> body, tools::ResourceManager* manager);

    void GetName(binding::UString& out, uint16_t code) const;
    // 0 for a name not in the table.
    uint16_t GetCode(const binding::UString& name) const;
    // The image of the code, null when none. Images stay references to image
    // resources until something draws them.
    const TwResId* GetValue(uint16_t code) const;
    // All names in order (a sequence of strings).
    void GetNames(binding::Sequence& out) const;
    void DeleteImages(uint16_t start, uint16_t count);

    const std::string& GetLoadError() const { return loadError_; }

    binding::UString Name;
    binding::UString Pattern;
    TwUINT16s Codes{0, 5};
    std::vector<std::unique_ptr<binding::UString>> Names;  // at most 65,535
    std::vector<std::unique_ptr<TwResId>> Images;          // at most 65,535

private:
    void Read(std::span<const uint8_t> body, tools::ResourceManager* manager);
    // The last index whose code is code; -1 when none.
    int FindCode(uint16_t code) const;

    std::string loadError_;
};
