/*
 * Turns a node tree into indented text in memory and writes it out in one piece. ToText starts
 * AppendNode at depth 0, which puts down a node's name and value and then calls itself for the
 * node's properties one level deeper. AppendValue goes back into AppendNode when a value is itself
 * a node, so properties and nested objects share one depth count.
 */
#include "core/vcal/TwVPrinter.h"

#include <memory>


namespace {

void AppendIndent(std::string& out, size_t depth) { out.append(4 * depth, ' '); }

// Declared ahead because AppendValue and AppendNode call each other.
void AppendNode(std::string& out, const TwVNode& node, size_t depth);

// A line break inside the text is followed by two levels more than the node has, so at depth 1 the
// next line starts after 12 spaces and does not look like a property.
void AppendQuoted(std::string& out, std::string_view text, size_t depth) {
    out += '"';
    for (const char c : text) {
        out += c;
        if (c == '\n') AppendIndent(out, depth + 2);
    }
    out += '"';
}

void AppendValue(std::string& out, const TwVNode& node, size_t depth) {
    switch (node.GetValueKind()) {
    case TwVValueKind::Text:
        AppendQuoted(out, node.GetText(), depth);
        break;
    case TwVValueKind::WideText:
        AppendQuoted(out, node.GetWideTextNarrowed(), depth);
        break;
    case TwVValueKind::UInt:
        // Unsigned, as stored: a count above 2^31 must not print negative.
        out += std::to_string(node.GetUInt());
        break;
    case TwVValueKind::ULong:
        out += std::to_string(node.GetULong());
        break;
    case TwVValueKind::Bytes:
        out += "[raw data]";
        break;
    case TwVValueKind::Node:
        out += "[vobject]\n";
        if (node.GetNode() != nullptr) AppendNode(out, *node.GetNode(), depth + 1);
        break;
    case TwVValueKind::NoValue:
        break;
    }
}

void AppendNode(std::string& out, const TwVNode& node, size_t depth) {
    AppendIndent(out, depth);
    out += node.GetNameView();
    if (node.GetValueKind() != TwVValueKind::NoValue) {
        out += '=';
        AppendValue(out, node, depth);
    }
    out += '\n';
    for (const auto& p : node.GetProperties()) AppendNode(out, *p, depth + 1);
}

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string TwVPrinter::ToText(const TwVNode* node) {
    if (node == nullptr) return "[NULL]\n";
    std::string out;
    AppendNode(out, *node, 0);
    return out;
}

void TwVPrinter::Print(std::FILE* file, const TwVNode* node) {
    const std::string text = ToText(node);
    std::fwrite(text.data(), 1, text.size(), file);
}

void TwVPrinter::PrintToFile(const char* path, const TwVNode* node) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "w"));
    if (file) Print(file.get(), node);
}

void TwVPrinter::PrintListToFile(const char* path, const TwVObjectList& objects) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "w"));
    if (!file) return;
    for (const auto& object : objects) Print(file.get(), object.get());
}
