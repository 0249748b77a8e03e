#include "fuzz/TreeReading.h"

#include <vector>

#include <gumbo.h>

namespace tarvel::fuzz {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The start of the address a browser goes to: C0 controls and spaces before it dropped, tabs and line breaks
// dropped anywhere, lower-cased.
std::string addressStart(std::string_view value) {
    std::string start;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\n' || c == '\r' || (start.empty() && byte <= 0x20))
            continue;
        start.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        if (start.size() == 20)
            break;
    }
    return start;
}

bool runsScript(std::string_view value) {
    const auto start = addressStart(value);
    return start.starts_with("javascript:") || start.starts_with("vbscript:") || start.starts_with("data:text/html");
}

bool anyItemRunsScript(std::string_view values, char separator) {
    std::size_t from = 0;
    while (true) {
        const auto to = values.find(separator, from);
        if (runsScript(values.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from)))
            return true;
        if (to == std::string_view::npos)
            return false;
        from = to + 1;
    }
}

std::string nameOf(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    GumboStringPiece written = element.original_tag;
    gumbo_tag_from_original_text(&written);
    return lowered(std::string_view(written.data, written.length));
}

std::string attributeNameOf(const GumboAttribute& attribute) {
    const std::string name = lowered(attribute.name);
    switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
        return "xlink:" + name;
    case GUMBO_ATTR_NAMESPACE_XML:
        return "xml:" + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        return "xmlns:" + name;
    case GUMBO_ATTR_NAMESPACE_NONE:
        break;
    }
    return name;
}

std::optional<std::string> activeElement(const GumboElement& element) {
    const std::string name = nameOf(element);
    if (name == "script")
        return std::string("a script element");
    if (name == "base" && element.tag_namespace == GUMBO_NAMESPACE_HTML)
        return std::string("a base element");
    const bool loadsDocuments = name == "iframe" || name == "frame" || name == "object" || name == "embed";
    for (unsigned k = 0; k < element.attributes.length; ++k) {
        const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[k]);
        const std::string attributeName = attributeNameOf(attribute);
        const std::string_view value = attribute.value;
        const std::string where = attributeName + "=\"" + std::string(value) + "\" on <" + name + ">";
        if (attributeName.starts_with("on") || attributeName == "srcdoc")
            return "the attribute " + where;
        const bool isAddress = attributeName == "href" || attributeName.ends_with(":href") || attributeName == "src" ||
                               attributeName == "poster" || attributeName == "action" ||
                               attributeName == "formaction" || attributeName == "data";
        if (isAddress && runsScript(value))
            return "the address " + where;
        if (isAddress && loadsDocuments && addressStart(value).starts_with("data:image/svg"))
            return "the SVG document " + where;
        if (attributeName == "srcset" && anyItemRunsScript(value, ','))
            return "the candidate " + where;
        const bool animates =
            attributeName == "values" || attributeName == "to" || attributeName == "from" || attributeName == "by";
        if (animates && anyItemRunsScript(value, ';'))
            return "the animated address " + where;
        if (attributeName == "attributename" && addressStart(value).starts_with("on"))
            return "the animated handler " + where;
        if (name == "meta" && attributeName == "http-equiv" && lowered(value) == "refresh") // a keyword: whole
            return "the refresh " + where;
    }
    return std::nullopt;
}

std::optional<std::string> activeIn(const GumboNode* root) {
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement& element = node->v.element;
        if (auto found = activeElement(element))
            return found;
        for (unsigned k = 0; k < element.children.length; ++k)
            pending.push_back(static_cast<const GumboNode*>(element.children.data[k]));
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> activeInTree(std::string_view output) {
    // Whole documents that open the body, and an SVG or MathML element in it: the parser's fragment reading fails
    // assertions of its own in foreign contexts.
    for (const auto& [opening, reading] :
         {std::pair{"<body>", ""}, {"<body><svg>", " (read inside SVG)"}, {"<body><math>", " (read inside MathML)"}}) {
        const std::string document = std::string(opening) + std::string(output);
        GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, document.data(), document.size());
        auto found = activeIn(parsed->root);
        gumbo_destroy_output(&kGumboDefaultOptions, parsed);
        if (found)
            return *found + reading;
    }
    return std::nullopt;
}

} // namespace tarvel::fuzz
