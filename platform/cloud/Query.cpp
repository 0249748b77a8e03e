#include "platform/cloud/Query.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "platform/objectdb/CaseFolding.h"

namespace tarvel::cloud {

namespace {

struct BreakIteratorClose {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorClose>;

UBreakIterator* wordBreaks() {
    // One iterator per thread: ICU iterators hold the text they walk.
    thread_local BreakIterator iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* made = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
        return BreakIterator(U_SUCCESS(status) ? made : nullptr);
    }();
    return iterator.get();
}

// Letters and digits of ASCII, and every byte of a non-ASCII character, run into words; other ASCII separates them.
constexpr bool isWordByte(unsigned char c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Folds the text once, then cuts it into words.
void splitPiece(std::string_view text, std::vector<std::string>& out) {
    const std::string folded = platform::foldedCase(text);
    std::size_t start = 0;
    while (start < folded.size()) {
        while (start < folded.size() && !isWordByte(static_cast<unsigned char>(folded[start])))
            ++start;
        std::size_t end = start;
        while (end < folded.size() && isWordByte(static_cast<unsigned char>(folded[end])))
            ++end;
        if (end > start)
            out.emplace_back(folded, start, end - start);
        start = end;
    }
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendTokens(std::string_view text, std::vector<std::string>& out) {
    // ASCII, most of what records hold, needs no ICU. ICU's word rules keep "3.5" and "can't" whole; each of its
    // words is split again at ASCII punctuation, so text and query split alike whatever else they hold.
    if (isASCII(text)) {
        splitPiece(text, out);
        return;
    }
    UBreakIterator* breaks = wordBreaks();
    if (!breaks)
        return;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return;
    ubrk_setUText(breaks, utext, &status);
    if (U_SUCCESS(status)) {
        int32_t start = ubrk_first(breaks);
        for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; start = end, end = ubrk_next(breaks)) {
            // Only the pieces of letters, numbers and ideographs are words; spaces and punctuation are not.
            if (ubrk_getRuleStatus(breaks) == UBRK_WORD_NONE)
                continue;
            splitPiece(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)), out);
        }
    }
    ubrk_setText(breaks, nullptr, 0, &status); // the UText goes; the iterator must not keep pointing at it
    utext_close(utext);
}

std::optional<double> numeric(const FieldValue& value) {
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    return std::nullopt;
}

bool compareValues(const FieldValue& field, Predicate::Comparison comparison, const Predicate::Operand& operand) {
    int order = 0;
    if (const auto* text = std::get_if<std::string>(&operand)) {
        const auto* stored = std::get_if<std::string>(&field);
        if (!stored)
            return false;
        order = stored->compare(*text);
    } else {
        auto stored = numeric(field);
        if (!stored)
            return false;
        // Integers compare as integers, so large ids do not lose their last digits through a double.
        const auto* storedInteger = std::get_if<std::int64_t>(&field);
        const auto* wantedInteger = std::get_if<std::int64_t>(&operand);
        if (storedInteger && wantedInteger)
            order = *storedInteger < *wantedInteger ? -1 : (*storedInteger > *wantedInteger ? 1 : 0);
        else {
            const double wanted = wantedInteger ? static_cast<double>(*wantedInteger) : std::get<double>(operand);
            if (std::isnan(*stored) || std::isnan(wanted))
                return false;
            order = *stored < wanted ? -1 : (*stored > wanted ? 1 : 0);
        }
    }
    switch (comparison) {
    case Predicate::Comparison::equal:
        return order == 0;
    case Predicate::Comparison::notEqual:
        return order != 0;
    case Predicate::Comparison::lessOrEqual:
        return order <= 0;
    }
    return false;
}

} // namespace

Predicate Predicate::always() {
    return Predicate(Node{});
}

Predicate Predicate::compare(std::string field, Comparison comparison, Operand operand) {
    Node node;
    node.kind = Kind::compare;
    node.field = std::move(field);
    node.comparison = comparison;
    node.operand = std::move(operand);
    return Predicate(std::move(node));
}

Predicate Predicate::allOf(std::vector<Predicate> children) {
    Node node;
    node.kind = Kind::allOf;
    node.children = std::move(children);
    return Predicate(std::move(node));
}

Predicate Predicate::inList(std::string value, std::string listField) {
    Node node;
    node.kind = Kind::inList;
    node.field = std::move(listField);
    node.operand = platform::foldedCase(value);
    return Predicate(std::move(node));
}

Predicate Predicate::contains(std::string_view text) {
    Node node;
    node.kind = Kind::contains;
    node.operand = std::string(text);
    node.tokens = searchTokens(text);
    return Predicate(std::move(node));
}

bool Predicate::matches(const Record& record, std::string_view index) const {
    const Node& n = node();
    switch (n.kind) {
    case Kind::always:
        return true;
    case Kind::compare: {
        const FieldValue* value = record.value(n.field);
        return value && compareValues(*value, n.comparison, n.operand);
    }
    case Kind::allOf:
        return std::all_of(n.children.begin(), n.children.end(),
                           [&](const Predicate& child) { return child.matches(record, index); });
    case Kind::inList: {
        const FieldValue* value = record.value(n.field);
        const auto* list = value ? std::get_if<std::vector<std::string>>(value) : nullptr;
        if (!list)
            return false;
        const auto& wanted = std::get<std::string>(n.operand);
        return std::any_of(list->begin(), list->end(),
                           [&](const std::string& element) { return platform::foldedCase(element) == wanted; });
    }
    case Kind::contains:
        return std::all_of(n.tokens.begin(), n.tokens.end(), [&](const std::string& token) {
            // " token " without building it: every record of a search is tested.
            for (auto at = index.find(token); at != std::string_view::npos; at = index.find(token, at + 1))
                if (at > 0 && index[at - 1] == ' ' && at + token.size() < index.size() &&
                    index[at + token.size()] == ' ')
                    return true;
            return false;
        });
    }
    return false;
}

std::vector<std::string> Predicate::requiredTokens() const {
    const Node& n = node();
    if (n.kind == Kind::contains)
        return n.tokens;
    std::vector<std::string> tokens;
    if (n.kind == Kind::allOf)
        for (const auto& child : n.children) {
            auto more = child.requiredTokens();
            tokens.insert(tokens.end(), more.begin(), more.end());
        }
    return tokens;
}

bool Predicate::readsFields() const {
    const Node& n = node();
    switch (n.kind) {
    case Kind::always:
    case Kind::contains:
        return false;
    case Kind::allOf:
        return std::any_of(n.children.begin(), n.children.end(), [](const Predicate& c) { return c.readsFields(); });
    case Kind::compare:
    case Kind::inList:
        return true;
    }
    return true;
}

std::vector<std::string> Predicate::fieldsRead() const {
    const Node& n = node();
    if (n.kind == Kind::compare || n.kind == Kind::inList)
        return {n.field};
    std::vector<std::string> fields;
    if (n.kind == Kind::allOf)
        for (const auto& child : n.children)
            for (auto& field : child.fieldsRead())
                if (std::find(fields.begin(), fields.end(), field) == fields.end())
                    fields.push_back(std::move(field));
    return fields;
}

std::vector<std::string> searchTokens(std::string_view text) {
    std::vector<std::string> tokens;
    appendTokens(text, tokens);
    return tokens;
}

namespace {

// Each ASCII letter or digit in lower case, every other ASCII byte as 0: the index's loop looks each byte up.
constexpr std::array<char, 128> kASCIIWordLower = [] {
    std::array<char, 128> lower{};
    for (int c = 0; c < 128; ++c)
        if (isWordByte(static_cast<unsigned char>(c)))
            lower[static_cast<std::size_t>(c)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}();

} // namespace

std::string searchIndex(const Record& record) {
    // Every saved record is indexed: ASCII text, most of it, goes straight in as its lower-cased words, each followed
    // by a blank, as appendTokens would cut and fold it; only other text goes through the token list.
    std::string index = " ";
    std::vector<std::string> tokens;
    auto add = [&](std::string_view text) {
        // One pass, written in place: a text's words and their blanks take at most one byte more than the text.
        const std::size_t from = index.size();
        index.resize(from + text.size() + 1);
        char* out = index.data() + from;
        bool inWord = false;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x80) {
                index.resize(from);
                tokens.clear();
                appendTokens(text, tokens);
                for (const auto& token : tokens)
                    index.append(token).push_back(' ');
                return;
            }
            if (const char lowered = kASCIIWordLower[c]) {
                *out++ = lowered;
                inWord = true;
            } else if (inWord) {
                *out++ = ' ';
                inWord = false;
            }
        }
        if (inWord)
            *out++ = ' ';
        index.resize(static_cast<std::size_t>(out - index.data()));
    };
    std::size_t size = 1;
    for (const auto& [key, value] : record.fields()) {
        if (const auto* text = std::get_if<std::string>(&value))
            size += text->size() + 1;
        else if (const auto* list = std::get_if<std::vector<std::string>>(&value))
            for (const auto& element : *list)
                size += element.size() + 1;
    }
    index.reserve(size);
    for (const auto& [key, value] : record.fields()) {
        if (const auto* text = std::get_if<std::string>(&value))
            add(*text);
        else if (const auto* list = std::get_if<std::vector<std::string>>(&value))
            for (const auto& element : *list)
                add(element);
    }
    return index;
}

std::optional<double> sortKey(const Record& record, const std::optional<SortDescriptor>& sort) {
    if (!sort)
        return std::nullopt;
    const FieldValue* value = record.value(sort->field);
    if (!value)
        return std::nullopt;
    if (const auto* real = std::get_if<double>(value))
        return std::isnan(*real) ? std::nullopt : std::optional<double>(*real);
    if (const auto* integer = std::get_if<std::int64_t>(value))
        return static_cast<double>(*integer);
    return std::nullopt;
}

bool comesBefore(const std::optional<double>& key, std::string_view name, const std::optional<double>& otherKey,
                 std::string_view otherName, bool ascending) {
    if (key.has_value() != otherKey.has_value())
        return key.has_value();
    if (key && *key != *otherKey)
        return ascending ? *key < *otherKey : *key > *otherKey;
    return name < otherName;
}

} // namespace tarvel::cloud
