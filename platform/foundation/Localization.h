#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvel::platform {

// The program's message catalogue, for the toolkit's own lookups (command-line help).
inline constexpr const char* kTextDomain = "tarvel";
// The toolkit's catalogue, whose key names the menus' shortcuts are written with.
inline constexpr const char* kToolkitDomain = "gtk40";

// Takes the locale from the environment and binds the "tarvel" message catalogue to the folder that holds the
// program's compiled catalogues: the build tree's when the running program was built there, the installed
// share/locale otherwise. Each program calls it once, first thing in main. Thread: main, before any lookup.
void bindMessageCatalogs();
// The folder bindMessageCatalogs() chose ("/usr/share/locale").
std::filesystem::path messageCatalogDirectory();

// The program's localised texts and numbers. A text's English form is its own key and its fall-back, looked up in
// the "tarvel" message catalogue of the current locale. Thread: any.
std::string localizedString(std::string_view key);
// A key's name as the desktop writes it in menus' shortcuts ("Shift", "Ctrl": "Umschalt", "Strg" in German), from the
// toolkit's own catalogue, so that a shortcut shown by the program reads as the menus show it. Thread: any.
std::string keyboardLabel(std::string_view key);
// The form of a text for a count ("1 unread item", "12 unread items"), by the plural rules of the catalogue's
// language; the English forms are the key and the fall-back. The count itself is filled in by the caller, formatted
// by localizedDecimal(). Thread: any.
std::string localizedPlural(std::string_view singular, std::string_view plural, std::uint64_t count);
// Marks a text for the catalogue where it is written, for a lookup that happens later through localizedString()
// (menu titles in tables, texts chosen at run time). It returns the text unchanged.
constexpr std::string_view localizable(std::string_view text) {
    return text;
}
// The same for a literal, so a marked text also fills a std::string parameter or a table's const char* field.
constexpr const char* localizable(const char* text) {
    return text;
}

// The integer in the decimal style of the current locale, grouping separators included ("1,234" in English).
std::string localizedDecimal(std::int64_t value);

// The ICU locale that localizedDecimal() formats for ("de_DE"); the launch leaves the environment's.
void setFormattingLocale(std::string_view name);

// Counts the changes of program-wide state that texts are composed from without their view being told (a setting,
// the filter, the locale): whoever keeps such a text between uses compares the count it was made at. Thread: any.
std::uint64_t composedTextsGeneration();
void noteComposedTextsChanged();

// The template with its first "%@" replaced by the text, literally: neither the template nor the text is read as a
// format, so stored text that holds "%@" or "%s" comes out as it is. A template without "%@" is returned unchanged.
std::string fillingPlaceholder(std::string_view format, std::string_view text);
// The template's two "%@" filled one after the other, as literally: a first text that holds "%@" stays as it is.
std::string fillingPlaceholders(std::string_view format, std::string_view first, std::string_view second);

} // namespace tarvel::platform
