/*
 * Compiles the tokens of a form, or of a list of texts, into a binary record of 16-bit words.
 * Parsing builds a tree of blocks and checks each value against its field's kind at once; a second
 * pass checks what needs the whole tree, such as references between controls and table grids;
 * encoding then writes the tree from the innermost blocks outwards. Two constant tables drive all
 * three steps: one gives each class its type number and parts, the other gives each field its
 * part, bit and kind. A step that fails adds a fault and ends the compilation.
 */
#include "platform/rc/form_record.h"

#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace rc {

namespace {

// The parts a class's record holds after the control part.
constexpr uint16_t kPartCell = 0x01;
constexpr uint16_t kPartTitle = 0x02;    // top window, group box
constexpr uint16_t kPartTabPage = 0x04;
constexpr uint16_t kPartTable = 0x08;
constexpr uint16_t kPartZOrder = 0x10;
constexpr uint16_t kPartOwn = 0x20;      // the own part of a leaf or tab control: fields per class

// What the compiler knows of a control class. The parts mask decides both which fields FindField
// accepts for the class and which parts Encode writes; the control part is not in the mask because
// every class has it.
struct ClassInfo {
    std::string_view name;
    uint16_t type;
    uint16_t parts;
    // Check refuses a class without a creator as a table cell or z-order child.
    bool registered;  // the factory has a creator for the type
    bool isCell;
};

// A class with parts 0 still gets a record, holding the control part alone. isCell is true for
// exactly the classes that have kPartCell, so keep the two in step when adding a class: CheckTable
// reads spans only from classes with isCell set.
constexpr ClassInfo kClasses[] = {
    {"FmxFixedTextControl", 401, kPartOwn, true, false},
    {"FmxEditControl", 403, kPartOwn, true, false},
    {"FmxTableControl", 405, kPartTable, true, false},
    {"FmxTabPageControl", 406, kPartCell | kPartTabPage, true, true},
    {"FmxTabControl", 407, kPartOwn, true, false},
    {"FmxHTabControl", 408, kPartOwn, true, false},
    {"FmxCellControl", 410, kPartCell, true, true},
    {"FmxGroupBoxControl", 411, kPartCell | kPartTitle, true, true},
    {"FmxPushButtonControl", 413, kPartOwn, true, false},
    {"FmxCheckBoxControl", 414, kPartOwn, true, false},
    {"FmxRadioButtonControl", 415, kPartOwn, true, false},
    {"FmxListBoxControl", 417, kPartOwn, true, false},
    {"FmxTopWindowControl", 421, kPartCell | kPartTitle, true, true},
    {"FmxDateControl", 422, kPartOwn, true, false},
    {"FmxTimeControl", 423, kPartOwn, true, false},
    {"FmxEditEngineControl", 424, 0, true, false},
    {"FmxFixedLineControl", 425, kPartOwn, true, false},
    {"FmxVToolBoxControl", 426, 0, false, false},
    {"FmxZOrderControl", 427, kPartZOrder, true, false},
    {"FmxGenericControl", 428, 0, true, false},
    {"FmxNumericControl", 429, kPartOwn, true, false},
    {"FmxFixedImageControl", 430, kPartOwn, true, false},
    {"FmxComboBoxControl", 431, kPartOwn, true, false},
    {"FmxImageButtonControl", 432, kPartOwn, true, false},
};

// Decides which values Convert accepts and how PutPart writes them. The X and Y kinds mark
// horizontal and vertical sizes, but both methods treat the two alike.
enum class FieldKind {
    Size32X, Size32Y, Size16X, Size16Y, Flag, Text, Word, Align, Child, TextList, WordList, ChildList, Number32
};

// The part a field belongs to: 0 the control part, else a kPart bit. Own
// part fields name their class.
struct FieldInfo {
    uint16_t part;
    std::string_view name;
    // Set in the flags word that opens the part when the field is given. Bits are counted afresh
    // in each part, and for each class in the own part, so 0x0001 is minwidth in the control part
    // and content in the cell part.
    uint16_t bit;
    FieldKind kind;
    // Empty when each class having the part has the field.
    std::string_view owner = {};
};

// The order of rows matters: PutPart writes values in table order, so bits must ascend within a
// part, and within each owner for the own part. FindField takes the first match, so a name must
// not occur twice among the parts of one class. An own part row without an owner would be accepted
// for every class with kPartOwn. The address of a row serves as the field's identity in Block.
constexpr FieldInfo kFields[] = {
    {0, "minwidth", 0x0001, FieldKind::Size32X},
    {0, "maxwidth", 0x0002, FieldKind::Size32X},
    {0, "prefwidth", 0x0004, FieldKind::Size32X},
    {0, "minheight", 0x0008, FieldKind::Size32Y},
    {0, "maxheight", 0x0010, FieldKind::Size32Y},
    {0, "prefheight", 0x0020, FieldKind::Size32Y},
    {0, "helpid", 0x0040, FieldKind::Flag},
    {0, "hidden", 0x0080, FieldKind::Flag},
    {0, "name", 0x0100, FieldKind::Text},
    {0, "cell", 0x0200, FieldKind::Child},
    {0, "companions", 0x0400, FieldKind::TextList},
    {0, "enablechecked", 0x0800, FieldKind::TextList},
    {0, "enableunchecked", 0x1000, FieldKind::TextList},
    {0, "disabled", 0x2000, FieldKind::Flag},
    {0, "reserved", 0x4000, FieldKind::Flag},
    {0, "helppath", 0x8000, FieldKind::Flag},
    {kPartCell, "content", 0x0001, FieldKind::Child},
    {kPartCell, "halign", 0x0002, FieldKind::Align},
    {kPartCell, "valign", 0x0004, FieldKind::Align},
    {kPartCell, "topmargin", 0x0008, FieldKind::Size16Y},
    {kPartCell, "bottommargin", 0x0010, FieldKind::Size16Y},
    {kPartCell, "leftmargin", 0x0020, FieldKind::Size16X},
    {kPartCell, "rightmargin", 0x0040, FieldKind::Size16X},
    {kPartCell, "hgrowth", 0x0080, FieldKind::Word},
    {kPartCell, "vgrowth", 0x0100, FieldKind::Word},
    {kPartCell, "cellreserved", 0x0200, FieldKind::Flag},
    {kPartCell, "colspan", 0x0400, FieldKind::Word},
    {kPartCell, "rowspan", 0x0800, FieldKind::Word},
    {kPartCell, "limitwidth", 0x1000, FieldKind::Flag},
    {kPartCell, "limitheight", 0x2000, FieldKind::Flag},
    {kPartCell, "limitboth", 0x4000, FieldKind::Flag},
    {kPartCell, "scrolled", 0x8000, FieldKind::Flag},
    {kPartTitle, "title", 0x0001, FieldKind::Text},
    {kPartTabPage, "title", 0x0001, FieldKind::Text},
    {kPartTabPage, "standardsize", 0x0002, FieldKind::Flag},
    {kPartTable, "columns", 0x0001, FieldKind::Word},
    {kPartTable, "cells", 0x0002, FieldKind::ChildList},
    {kPartTable, "skipped", 0x0004, FieldKind::Word},
    {kPartTable, "colweights", 0x0008, FieldKind::WordList},
    {kPartTable, "rowweights", 0x0010, FieldKind::WordList},
    {kPartTable, "colspacing", 0x0020, FieldKind::Size16X},
    {kPartTable, "rowspacing", 0x0040, FieldKind::Size16Y},
    {kPartZOrder, "children", 0x0001, FieldKind::ChildList},
    {kPartOwn, "text", 0x0001, FieldKind::Text, "FmxFixedTextControl"},
    {kPartOwn, "multiline", 0x0002, FieldKind::Flag, "FmxFixedTextControl"},
    {kPartOwn, "plainfont", 0x0008, FieldKind::Flag, "FmxFixedTextControl"},
    {kPartOwn, "multiline", 0x0001, FieldKind::Flag, "FmxEditControl"},
    {kPartOwn, "readonly", 0x0002, FieldKind::Flag, "FmxEditControl"},
    {kPartOwn, "password", 0x0004, FieldKind::Flag, "FmxEditControl"},
    {kPartOwn, "pages", 0x0001, FieldKind::ChildList, "FmxTabControl"},
    {kPartOwn, "buttonsperrow", 0x0001, FieldKind::Word, "FmxHTabControl"},
    {kPartOwn, "tabbar", 0x0002, FieldKind::Flag, "FmxHTabControl"},
    {kPartOwn, "stacked", 0x0004, FieldKind::Flag, "FmxHTabControl"},
    {kPartOwn, "pages", 0x0008, FieldKind::ChildList, "FmxHTabControl"},
    {kPartOwn, "label", 0x0001, FieldKind::Text, "FmxPushButtonControl"},
    {kPartOwn, "default", 0x0002, FieldKind::Flag, "FmxPushButtonControl"},
    {kPartOwn, "cancel", 0x0004, FieldKind::Flag, "FmxPushButtonControl"},
    {kPartOwn, "ok", 0x0008, FieldKind::Flag, "FmxPushButtonControl"},
    {kPartOwn, "help", 0x0010, FieldKind::Flag, "FmxPushButtonControl"},
    {kPartOwn, "label", 0x0001, FieldKind::Text, "FmxCheckBoxControl"},
    {kPartOwn, "label", 0x0001, FieldKind::Text, "FmxRadioButtonControl"},
    {kPartOwn, "groupstart", 0x0002, FieldKind::Flag, "FmxRadioButtonControl"},
    {kPartOwn, "checked", 0x0004, FieldKind::Flag, "FmxRadioButtonControl"},
    {kPartOwn, "value", 0x0008, FieldKind::Word, "FmxRadioButtonControl"},
    {kPartOwn, "entries", 0x0001, FieldKind::TextList, "FmxListBoxControl"},
    {kPartOwn, "values", 0x0002, FieldKind::TextList, "FmxListBoxControl"},
    {kPartOwn, "dropdown", 0x0004, FieldKind::Flag, "FmxListBoxControl"},
    {kPartOwn, "stringvalues", 0x0008, FieldKind::Flag, "FmxListBoxControl"},
    {kPartOwn, "styleoption", 0x0010, FieldKind::Flag, "FmxListBoxControl"},
    {kPartOwn, "boxoption", 0x0020, FieldKind::Flag, "FmxListBoxControl"},
    {kPartOwn, "entries", 0x0001, FieldKind::TextList, "FmxComboBoxControl"},
    {kPartOwn, "values", 0x0002, FieldKind::TextList, "FmxComboBoxControl"},
    {kPartOwn, "dropdown", 0x0004, FieldKind::Flag, "FmxComboBoxControl"},
    {kPartOwn, "stringvalues", 0x0008, FieldKind::Flag, "FmxComboBoxControl"},
    {kPartOwn, "styleoption", 0x0010, FieldKind::Flag, "FmxComboBoxControl"},
    {kPartOwn, "boxoption", 0x0020, FieldKind::Flag, "FmxComboBoxControl"},
    {kPartOwn, "dateonly", 0x0001, FieldKind::Flag, "FmxDateControl"},
    {kPartOwn, "optionb", 0x0002, FieldKind::Flag, "FmxDateControl"},
    {kPartOwn, "optiona", 0x0004, FieldKind::Flag, "FmxDateControl"},
    {kPartOwn, "datetime", 0x0001, FieldKind::Flag, "FmxTimeControl"},
    {kPartOwn, "vertical", 0x0001, FieldKind::Flag, "FmxFixedLineControl"},
    {kPartOwn, "minimum", 0x0001, FieldKind::Number32, "FmxNumericControl"},
    {kPartOwn, "maximum", 0x0002, FieldKind::Number32, "FmxNumericControl"},
    {kPartOwn, "image", 0x0001, FieldKind::Word, "FmxFixedImageControl"},
    {kPartOwn, "image", 0x0001, FieldKind::Word, "FmxImageButtonControl"},
    {kPartOwn, "helptext", 0x0002, FieldKind::Text, "FmxImageButtonControl"},
};

// Parts in record order after the control part.
constexpr uint16_t kPartOrder[] = {kPartCell, kPartTitle, kPartTabPage, kPartTable, kPartZOrder, kPartOwn};

// Lists hold at most this many items (a word count).
constexpr size_t kMaxListItems = 0xFFFF;
// Blocks nest at most this deep (the reader's cap).
constexpr size_t kMaxDepth = 32;

// Value and Block contain each other, so the name must be known before Value can point to a block.
struct Block;

// A parsed value, of which the kind tells the member in use: number for Number, text for Text and
// Word, block for Block, items for List. The unique_ptr makes it move-only, hence the std::move
// where values are stored.
struct Value {
    enum class Kind { Number, Text, Word, Block, List };
    Kind kind = Kind::Number;
    size_t line = 0;
    uint64_t number = 0;
    std::string text;
    std::unique_ptr<Block> block;
    std::vector<Value> items;
};

// One control of the source with the fields it was given; a field left out has no entry. The class
// points into kClasses and the keys into kFields, so both stay valid for the whole run.
struct Block {
    const ClassInfo* cls = nullptr;
    size_t line = 0;
    std::map<const FieldInfo*, Value> fields;
};

// The match is exact, including case; null means the class is unknown.
const ClassInfo* FindClass(std::string_view name) {
    for (const auto& c : kClasses) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Looks a name up as one class sees it: control part fields match for every class, others only if
// the class has the part, and own part fields only for their owner. So "pages" gives bit 0x0001
// for FmxTabControl but 0x0008 for FmxHTabControl, and null for FmxEditControl.
const FieldInfo* FindField(const ClassInfo& cls, std::string_view name) {
    for (const auto& f : kFields) {
        if (f.name == name && (f.part == 0 || (cls.parts & f.part) != 0) && (f.owner.empty() || f.owner == cls.name))
            return &f;
    }
    return nullptr;
}

// Writes the low byte first and drops anything above 16 bits, so callers must have checked the
// range. For example 405, which is 0x0195, becomes the bytes 95 01.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Writes the bytes, a closing NUL and, if that makes an odd length, one more zero, so that
// whatever follows starts on an even offset. "ab" takes 2 + 1 + 1 = 4 bytes, "abc" takes 3 + 1 =
// 4, and an empty text takes 2.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    if ((text.size() + 1) % 2 != 0) out.push_back(0);
}

// Holds the state of one compilation. It keeps references to the caller's tokens and faults, which
// must outlive it, and never resets pos_ or names_, so each compilation needs a new object.
class FormCompiler {
public:
    FormCompiler(const std::vector<FormToken>& tokens, std::vector<FormFault>& faults)
        : t_(tokens), faults_(faults) {}

    // Parses, checks and encodes, in that order, because each step relies on the one before. Both
    // results are written only on success: record is filled by the last Wrap and type is set after
    // it, so a failed call leaves the caller's values as they were.
    bool Form(uint16_t& type, std::vector<uint8_t>& record) {
        auto root = ParseBlock(0);
        if (root == nullptr) return false;
        if (pos_ != t_.size()) return Fail(t_[pos_].line, "unexpected " + Describe(t_[pos_]) + " after the form");
        // All names are gathered before any check, so a control may refer to one that comes later
        // in the form.
        CollectNames(*root);
        if (!Check(*root)) return false;
        if (!Encode(*root, record)) return false;
        type = root->cls->type;
        return true;
    }

    // The body is a flags word, followed for a list with items by the count and the texts. { "ab"
    // } gives 2 + 2 + 4 = 8 bytes of body and a record of 14; an empty list has just the zero
    // flags word and a record of 8.
    bool StringList(std::vector<uint8_t>& record) {
        Value list;
        if (!Expect("{") || !ParseList(list, 0)) return false;
        if (pos_ != t_.size()) return Fail(t_[pos_].line, "unexpected " + Describe(t_[pos_]) + " after the list");
        std::vector<uint8_t> body;
        Put16(body, list.items.empty() ? 0 : 0x0001);
        if (!list.items.empty() && !PutTextList(body, list)) return false;
        return Wrap(kStringListType, body, list.line, record);
    }

private:
    // Returns false so that a check can report and leave in one statement.
    bool Fail(size_t line, const std::string& message) {
        faults_.push_back({line, message});
        return false;
    }

    static std::string Describe(const FormToken& t) {
        switch (t.kind) {
            case FormToken::Kind::Text: return "a text";
            case FormToken::Kind::Number: return "the number " + t.text;
            default: return "'" + t.text + "'";
        }
    }

    // At the end of the tokens this is the line of the last one, so a fault about something absent
    // still points into the source; with no tokens at all it is 0.
    size_t Line() const { return pos_ < t_.size() ? t_[pos_].line : (t_.empty() ? 0 : t_.back().line); }
    // Also false at the end of the tokens, so a loop that runs until "}" must test for the end
    // itself.
    bool AtPunct(std::string_view p) const {
        return pos_ < t_.size() && t_[pos_].kind == FormToken::Kind::Punct && t_[pos_].text == p;
    }
    // Moves past the token only when it matches; otherwise pos_ stays on it and the fault
    // describes it.
    bool Expect(std::string_view p) {
        if (AtPunct(p)) {
            ++pos_;
            return true;
        }
        return Fail(Line(), "expected '" + std::string(p) + "', found " +
                                (pos_ < t_.size() ? Describe(t_[pos_]) : std::string("the end of the statement")));
    }

    // CLASS { field = value ... }
    std::unique_ptr<Block> ParseBlock(size_t depth) {
        // The root has depth 0 and each block inside another is one deeper, so depths 0 to 31 pass
        // and a block at 32 is refused.
        if (depth >= kMaxDepth) {
            Fail(Line(), "controls nest deeper than " + std::to_string(kMaxDepth));
            return nullptr;
        }
        if (pos_ >= t_.size() || t_[pos_].kind != FormToken::Kind::Word) {
            Fail(Line(), "expected a control class");
            return nullptr;
        }
        auto block = std::make_unique<Block>();
        block->line = t_[pos_].line;
        block->cls = FindClass(t_[pos_].text);
        if (block->cls == nullptr) {
            Fail(block->line, "unknown control class '" + t_[pos_].text + "'");
            return nullptr;
        }
        ++pos_;
        if (!Expect("{")) return nullptr;
        while (!AtPunct("}")) {
            // This has to come before the token at pos_ is read below, as AtPunct does not stop
            // the loop at the end of the tokens.
            if (pos_ >= t_.size()) {
                Fail(Line(), "the block of " + std::string(block->cls->name) + " is not closed");
                return nullptr;
            }
            // Commas between fields are optional and may repeat.
            if (AtPunct(",")) {
                ++pos_;
                continue;
            }
            const FormToken& name = t_[pos_];
            if (name.kind != FormToken::Kind::Word) {
                Fail(name.line, "expected a field name, found " + Describe(name));
                return nullptr;
            }
            // The lookup needs the class, so a field that exists only for other classes is
            // reported as unknown here.
            const FieldInfo* field = FindField(*block->cls, name.text);
            if (field == nullptr) {
                Fail(name.line, std::string(block->cls->name) + " has no field '" + name.text + "'");
                return nullptr;
            }
            // Without this check the second value would be dropped silently, since emplace keeps
            // the entry that is already there.
            if (block->fields.count(field) != 0) {
                Fail(name.line, "field '" + name.text + "' is given twice");
                return nullptr;
            }
            ++pos_;
            if (!Expect("=")) return nullptr;
            Value v;
            if (!ParseValue(v, depth + 1)) return nullptr;
            // Converting before storing means every value in the tree already has the kind and
            // range its field demands. Check and PutPart rely on this when they use number, block
            // or items without testing the kind.
            if (!Convert(*field, v)) return nullptr;
            block->fields.emplace(field, std::move(v));
        }
        ++pos_;
        return block;
    }

    // Reads one value and leaves pos_ after it. It decides by syntax alone; whether the field can
    // take such a value is left to Convert.
    bool ParseValue(Value& v, size_t depth) {
        if (pos_ >= t_.size()) return Fail(Line(), "expected a value");
        const FormToken& t = t_[pos_];
        v.line = t.line;
        if (t.kind == FormToken::Kind::Punct && t.text == "{") {
            ++pos_;
            return ParseList(v, depth);
        }
        // A word opens a block only when "{" follows, which takes one token of lookahead:
        // FmxCellControl { } is a block, while start in halign = start is a plain word. pos_ stays
        // on the word, since ParseBlock reads the class name itself.
        if (t.kind == FormToken::Kind::Word && pos_ + 1 < t_.size() && t_[pos_ + 1].kind == FormToken::Kind::Punct &&
            t_[pos_ + 1].text == "{") {
            v.kind = Value::Kind::Block;
            v.block = ParseBlock(depth);
            return v.block != nullptr;
        }
        ++pos_;
        switch (t.kind) {
            case FormToken::Kind::Number: v.kind = Value::Kind::Number; v.number = t.number; return true;
            case FormToken::Kind::Text: v.kind = Value::Kind::Text; v.text = t.text; return true;
            case FormToken::Kind::Word: v.kind = Value::Kind::Word; v.text = t.text; return true;
            default: return Fail(t.line, "expected a value, found " + Describe(t));
        }
    }

    // After "{": items separated by ",", up to "}".
    bool ParseList(Value& v, size_t depth) {
        v.kind = Value::Kind::List;
        if (v.line == 0) v.line = pos_ > 0 ? t_[pos_ - 1].line : Line();
        while (!AtPunct("}")) {
            if (pos_ >= t_.size()) return Fail(v.line, "the list is not closed");
            // Commas are skipped wherever they stand, so { 1, 2 } and { 1 2 } both give two items.
            if (AtPunct(",")) {
                ++pos_;
                continue;
            }
            // Tested before an item is added, so exactly 65,535 items pass. One more would not fit
            // the count word that precedes a list in the record.
            if (v.items.size() == kMaxListItems) return Fail(Line(), "a list holds more than 65,535 items");
            Value item;
            if (!ParseValue(item, depth)) return false;
            v.items.push_back(std::move(item));
        }
        ++pos_;
        return true;
    }

    // Checks a value against its field's kind; flags and alignments become numbers.
    bool Convert(const FieldInfo& f, Value& v) {
        const std::string field(f.name);
        switch (f.kind) {
            case FieldKind::Size32X:
            case FieldKind::Size32Y:
                // The number is held in 64 bits, so a value too large for the record is caught
                // here instead of being cut when PutPart splits it into words.
                if (v.kind != Value::Kind::Number || v.number > 0xFFFFFFFFull)
                    return Fail(v.line, field + " takes a size of 0 to 4294967295 form units");
                return true;
            case FieldKind::Number32:
                if (v.kind != Value::Kind::Number || v.number > 0x7FFFFFFFull)
                    return Fail(v.line, field + " takes a number of 0 to 2147483647");
                return true;
            case FieldKind::Size16X:
            case FieldKind::Size16Y:
            case FieldKind::Word:
                if (v.kind != Value::Kind::Number || v.number > 0xFFFF)
                    return Fail(v.line, field + " takes a number of 0 to 65535");
                // A span of 0 would give the cell no slot in the grid that CheckTable lays out.
                if ((f.name == "colspan" || f.name == "rowspan") && v.number == 0)
                    return Fail(v.line, field + " must be at least 1");
                return true;
            case FieldKind::Flag:
                // The word becomes 1 or 0, so PutPart can write a flag like any other word. The
                // numbers 1 and 0 are accepted as well.
                if (v.kind == Value::Kind::Word && (v.text == "true" || v.text == "false")) {
                    v.kind = Value::Kind::Number;
                    v.number = v.text == "true" ? 1 : 0;
                    return true;
                }
                if (v.kind == Value::Kind::Number && v.number <= 1) return true;
                return Fail(v.line, field + " takes true or false");
            case FieldKind::Align: {
                static constexpr std::pair<std::string_view, uint64_t> kNames[] = {
                    {"start", 1}, {"end", 2}, {"centre", 3}, {"center", 3}};
                // A known name is replaced by its code, so centre and center both become 3. An
                // unknown word keeps its kind and so fails the test below, which also lets the
                // codes be written directly.
                if (v.kind == Value::Kind::Word) {
                    for (const auto& [name, code] : kNames) {
                        if (v.text == name) {
                            v.kind = Value::Kind::Number;
                            v.number = code;
                        }
                    }
                }
                if (v.kind == Value::Kind::Number && v.number >= 1 && v.number <= 3) return true;
                return Fail(v.line, field + " takes start, end or centre (1, 2 or 3)");
            }
            case FieldKind::Text:
                if (v.kind != Value::Kind::Text) return Fail(v.line, field + " takes a text");
                return CheckText(v);
            case FieldKind::Child:
                if (v.kind != Value::Kind::Block) return Fail(v.line, field + " takes a control block");
                return true;
            case FieldKind::TextList:
            case FieldKind::WordList:
            case FieldKind::ChildList: {
                if (v.kind != Value::Kind::List) return Fail(v.line, field + " takes a list in { }");
                // Every item must have the one kind the list takes. For a ChildList this
                // guarantees that each item has a block, which the checks and the encoder follow
                // without a null test.
                for (auto& item : v.items) {
                    const bool ok = f.kind == FieldKind::TextList   ? item.kind == Value::Kind::Text && CheckText(item)
                                    : f.kind == FieldKind::WordList ? item.kind == Value::Kind::Number && item.number <= 0xFFFF
                                                                    : item.kind == Value::Kind::Block;
                    if (!ok) {
                        const char* what = f.kind == FieldKind::TextList   ? "texts"
                                           : f.kind == FieldKind::WordList ? "numbers of 0 to 65535"
                                                                           : "control blocks";
                        return Fail(item.line, field + " takes a list of " + what);
                    }
                }
                return true;
            }
        }
        return false;
    }

    // A NUL ends a text in the record, so one inside it would cut the text short for a reader and
    // shift everything after it.
    bool CheckText(const Value& v) {
        if (v.text.find('\0') != std::string::npos) return Fail(v.line, "a text holds a NUL byte");
        return true;
    }

    // Null means that the field was not given or that the class has no such field. Checks can
    // therefore ask any block for any name without looking at its class first.
    const Value* Get(const Block& b, std::string_view name) const {
        const FieldInfo* f = FindField(*b.cls, name);
        if (f == nullptr) return nullptr;
        const auto it = b.fields.find(f);
        return it == b.fields.end() ? nullptr : &it->second;
    }
    // Meant for fields that Convert leaves as numbers; for other kinds number would just be its
    // initial 0. The caller supplies the value that holds when the field is absent.
    uint64_t Number(const Block& b, std::string_view name, uint64_t otherwise) const {
        const Value* v = Get(b, name);
        return v == nullptr ? otherwise : v->number;
    }

    // Walks the whole tree, through single children and lists of children alike. Only the part of
    // a name before the first '|' counts, so "size|x" is known as "size"; a name without '|' is
    // taken whole. Equal names merge into one entry.
    void CollectNames(const Block& b) {
        if (const Value* n = Get(b, "name")) names_.insert(n->text.substr(0, n->text.find('|')));
        for (const auto& [field, value] : b.fields) {
            if (value.kind == Value::Kind::Block) CollectNames(*value.block);
            for (const auto& item : value.items) {
                if (item.kind == Value::Kind::Block) CollectNames(*item.block);
            }
        }
    }

    // The table's grid must fill exactly; spans stay inside it.
    bool CheckTable(const Block& table, const Value* cells) {
        const uint64_t columns = Number(table, "columns", 0);
        const size_t count = cells == nullptr ? 0 : cells->items.size();
        const size_t line = cells == nullptr ? table.line : cells->line;
        // From here on a column count of 0 means there are no cells, so the placing loop below,
        // which divides by it, does not run.
        if (count > 0 && columns == 0) return Fail(line, "a table with cells needs a column count");
        struct Span {
            uint64_t columns, rows;
            size_t line;
        };
        std::vector<Span> spans;
        uint64_t slots = 0;
        for (size_t i = 0; i < count; ++i) {
            const Block& child = *cells->items[i].block;
            const Block* cell = &child;
            // A control in a table takes its spans from the block in its "cell" field if it has
            // one, otherwise from itself if it is a cell. Any other control takes one slot.
            if (const Value* own = Get(child, "cell")) cell = own->block.get();
            Span s{1, 1, child.line};
            if (cell->cls->isCell) s = {Number(*cell, "colspan", 1), Number(*cell, "rowspan", 1), cell->line};
            spans.push_back(s);
            slots += s.columns * s.rows;
        }
        uint64_t rows = 0;
        if (columns != 0) {
            // The areas of all cells must make up whole rows, which is also how the row count is
            // found. With 3 columns, areas adding up to 6 give 2 rows, while 7 leaves one slot
            // over and fails.
            if (slots % columns != 0)
                return Fail(line, "the cells fill " + std::to_string(slots) + " slots, not a whole number of rows of " +
                                      std::to_string(columns) + " columns");
            rows = slots / columns;
        }
        std::vector<bool> covered(slots, false);
        // The cursor is the next free slot, counted row by row, and cells are placed there in
        // source order. With 2 columns and three cells, the first with rowspan 2, slots is 4 and
        // rows 2. The first cell sits at slot 0 and covers slot 2, the second sits at 1, the
        // cursor skips 2, and the third sits at 3, leaving the cursor at 4.
        uint64_t cursor = 0;
        for (const Span& s : spans) {
            if (cursor >= slots) return Fail(s.line, "the cells run past the grid's last slot");
            const uint64_t column = cursor % columns, row = cursor / columns;
            if (column + s.columns > columns) return Fail(s.line, "a column span runs past the last column");
            if (row + s.rows > rows) return Fail(s.line, "a row span runs past the last row");
            for (uint64_t r = row; r < row + s.rows; ++r) {
                for (uint64_t c = column; c < column + s.columns; ++c) {
                    // The cell's own slot needs no mark, as the cursor is about to move past it
                    // and never goes back.
                    if (r == row && c == column) continue;
                    // Happens when a wide cell meets a tall one from the row above. With 3 columns
                    // and cells of 1x1, 1x1 with rowspan 2, 1x1 and then colspan 2, the second
                    // covers slot 4, and the last, placed at slot 3, needs slot 4 too.
                    if (covered[r * columns + c]) return Fail(s.line, "two spans cover one slot");
                    covered[r * columns + c] = true;
                }
            }
            ++cursor;
            while (cursor < slots && covered[cursor]) ++cursor;
        }
        if (cursor != slots) return Fail(line, "the cells do not fill the grid of " + std::to_string(columns) + " columns");
        // Fewer weights than lines are accepted, more are not. The row limit comes from the grid
        // just computed, so a table without cells allows no row weights.
        for (const auto& [name, lines] : {std::pair{"colweights", columns}, std::pair{"rowweights", rows}}) {
            if (const Value* w = Get(table, name); w != nullptr && w->items.size() > lines)
                return Fail(w->line, std::string(name) + " holds " + std::to_string(w->items.size()) +
                                         " weights for " + std::to_string(lines) + " lines");
        }
        return true;
    }

    // Checks the block itself before its children, so the first fault reported is the outermost
    // one on a path. It needs names_ to be complete.
    bool Check(const Block& b) {
        for (const char* list : {"companions", "enablechecked", "enableunchecked"}) {
            if (const Value* v = Get(b, list)) {
                for (const auto& item : v->items) {
                    // The item is compared whole, without cutting at '|', with the shortened names
                    // that CollectNames stored.
                    if (names_.count(item.text) == 0)
                        return Fail(item.line, std::string(list) + " names '" + item.text + "', no control of the form");
                }
            }
        }
        // CheckTable would quietly give any other class a single slot, so the wrong class is
        // reported here.
        if (const Value* cell = Get(b, "cell"); cell != nullptr && !cell->block->cls->isCell)
            return Fail(cell->line, "the table cell of a control must be a cell, not " + std::string(cell->block->cls->name));
        for (const char* list : {"cells", "children"}) {
            if (const Value* v = Get(b, list)) {
                for (const auto& item : v->items) {
                    if (!item.block->cls->registered)
                        return Fail(item.line, std::string(item.block->cls->name) + " has no creator and cannot be a " +
                                                   (std::string_view(list) == "cells" ? "table cell" : "z-order child"));
                }
            }
        }
        // Called even when no cells are given, because the weights still have to fit the columns.
        if (b.cls->parts & kPartTable) {
            if (!CheckTable(b, Get(b, "cells"))) return false;
        }
        if (!CheckOwn(b)) return false;
        for (const auto& [field, value] : b.fields) {
            if (value.kind == Value::Kind::Block && !Check(*value.block)) return false;
            for (const auto& item : value.items) {
                if (item.kind == Value::Kind::Block && !Check(*item.block)) return false;
            }
        }
        return true;
    }

    // What the leaf and tab control readers rely on.
    bool CheckOwn(const Block& b) {
        const std::string_view cls = b.cls->name;
        if (cls == "FmxHTabControl") {
            const Value* pages = Get(b, "pages");
            if (pages == nullptr || pages->items.empty())
                return Fail(b.line, "an FmxHTabControl needs pages: one without them can be neither shown nor selected");
            // The default is 1, so a result of 0 means the field was given, and the second Get
            // cannot return null.
            if (Number(b, "buttonsperrow", 1) == 0) return Fail(Get(b, "buttonsperrow")->line, "buttonsperrow must be at least 1");
        }
        if (cls == "FmxHTabControl" || cls == "FmxTabControl") {
            if (const Value* pages = Get(b, "pages")) {
                for (const auto& item : pages->items) {
                    if (item.block->cls->name != "FmxTabPageControl")
                        return Fail(item.line, "the pages of " + std::string(cls) + " must be FmxTabPageControl, not " +
                                                   std::string(item.block->cls->name));
                }
            }
        }
        if (cls == "FmxListBoxControl" || cls == "FmxComboBoxControl") {
            const Value* entries = Get(b, "entries");
            const Value* values = Get(b, "values");
            // A missing list counts as empty, so leaving out both is fine but leaving out one is
            // not, unless the other is empty.
            const size_t e = entries == nullptr ? 0 : entries->items.size();
            const size_t v = values == nullptr ? 0 : values->items.size();
            if (e != v)
                return Fail(b.line, "entries and values of " + std::string(cls) + " must come in pairs (" +
                                        std::to_string(e) + " entries, " + std::to_string(v) + " values)");
        }
        // An absent bound stands for the end of the range Convert allows, so either can be given
        // alone. Equal bounds pass.
        if (cls == "FmxNumericControl" && Number(b, "minimum", 0) > Number(b, "maximum", 0x7FFFFFFF))
            return Fail(b.line, "the minimum of an FmxNumericControl is above its maximum");
        return true;
    }

    // The count fits its word because ParseList limits the number of items.
    bool PutTextList(std::vector<uint8_t>& out, const Value& list) {
        Put16(out, static_cast<uint32_t>(list.items.size()));
        for (const auto& item : list.items) PutText(out, item.text);
        return true;
    }

    // Writes one part: a flags word with a bit for each field given, then the values of those
    // fields in the same order. A field left out takes no space beyond its clear bit. A flag set
    // to false still counts as given, so hidden = false writes bit 0x0080 and a zero word.
    bool PutPart(const Block& b, uint16_t part, std::vector<uint8_t>& out) {
        uint16_t flags = 0;
        for (const auto& f : kFields) {
            // The owner needs no test here: FindField let only the class's own rows into the
            // block, so rows of other classes are not found.
            if (f.part == part && b.fields.count(&f) != 0) flags |= f.bit;
        }
        Put16(out, flags);
        for (const auto& f : kFields) {  // ascending bits within each part
            if (f.part != part) continue;
            const auto it = b.fields.find(&f);
            if (it == b.fields.end()) continue;
            const Value& v = it->second;
            switch (f.kind) {
                case FieldKind::Size32X:
                case FieldKind::Size32Y:
                case FieldKind::Number32:
                    // The high word goes first, although each word has its low byte first. 70000
                    // is 0x00011170, so the words are 0x0001 and 0x1170 and the bytes 01 00 70 11.
                    Put16(out, static_cast<uint32_t>(v.number >> 16));
                    Put16(out, static_cast<uint32_t>(v.number & 0xFFFF));
                    break;
                case FieldKind::Size16X:
                case FieldKind::Size16Y:
                case FieldKind::Word:
                case FieldKind::Flag:
                case FieldKind::Align: Put16(out, static_cast<uint32_t>(v.number)); break;
                case FieldKind::Text: PutText(out, v.text); break;
                case FieldKind::TextList: PutTextList(out, v); break;
                case FieldKind::WordList:
                    Put16(out, static_cast<uint32_t>(v.items.size()));
                    for (const auto& item : v.items) Put16(out, static_cast<uint32_t>(item.number));
                    break;
                case FieldKind::Child: {
                    // A child is embedded as a complete record with its own header. It is built in
                    // a separate buffer because its size, which stands before its body, is known
                    // only when the body is finished.
                    std::vector<uint8_t> child;
                    if (!Encode(*v.block, child)) return false;
                    out.insert(out.end(), child.begin(), child.end());
                    break;
                }
                case FieldKind::ChildList:
                    Put16(out, static_cast<uint32_t>(v.items.size()));
                    for (const auto& item : v.items) {
                        std::vector<uint8_t> child;
                        if (!Encode(*item.block, child)) return false;
                        out.insert(out.end(), child.begin(), child.end());
                    }
                    break;
            }
            // Stops the growth early. The part is then incomplete, but it never reaches the
            // caller, since Encode goes on to Wrap and the body is already over the limit.
            if (out.size() > kMaxFormRecordSize) return true;  // Wrap reports it
        }
        return true;
    }

    // Puts the header of three words before a body: zero, the type and the total size, which
    // includes the header's own 6 bytes. The size is tested first because it has to fit one word,
    // and record is not touched when the test fails.
    bool Wrap(uint16_t type, const std::vector<uint8_t>& body, size_t line, std::vector<uint8_t>& record) {
        const size_t total = body.size() + 6;
        if (total > kMaxFormRecordSize)
            return Fail(line, "the record is " + std::to_string(total) + " bytes, more than 65,535");
        record.clear();
        Put16(record, 0);
        Put16(record, type);
        Put16(record, static_cast<uint32_t>(total));
        record.insert(record.end(), body.begin(), body.end());
        return true;
    }

    // Writes the control part, then the class's other parts in the order of kPartOrder, whatever
    // order the source used. FmxGenericControl { hidden = true } has only the control part, so its
    // words are 0, 428, 10, 0x0080 and 1. Children pass through here as well, by way of PutPart,
    // so the size limit holds for each of them.
    bool Encode(const Block& b, std::vector<uint8_t>& record) {
        std::vector<uint8_t> body;
        if (!PutPart(b, 0, body)) return false;
        for (uint16_t part : kPartOrder) {
            if ((b.cls->parts & part) != 0 && !PutPart(b, part, body)) return false;
        }
        return Wrap(b.cls->type, body, b.line, record);
    }

    const std::vector<FormToken>& t_;
    std::vector<FormFault>& faults_;
    // Index of the next unread token; parsing only moves it forward.
    size_t pos_ = 0;
    // Filled by CollectNames and used by Check for the three lists that refer to other controls.
    std::set<std::string> names_;
};

}  // namespace

// Returns true with type and record set, or false with both unchanged and the reason added to
// faults. Faults already in the vector are kept, so one vector can serve several calls.
bool CompileForm(const std::vector<FormToken>& tokens, uint16_t& type, std::vector<uint8_t>& record,
                 std::vector<FormFault>& faults) {
    return FormCompiler(tokens, faults).Form(type, record);
}

// Takes the tokens of one list in braces. There is no type result because the record always
// carries kStringListType.
bool CompileStringList(const std::vector<FormToken>& tokens, std::vector<uint8_t>& record,
                       std::vector<FormFault>& faults) {
    return FormCompiler(tokens, faults).StringList(record);
}

}  // namespace rc
