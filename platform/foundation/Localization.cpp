#include "platform/foundation/Localization.h"

#include <atomic>
#include <clocale>
#include <memory>
#include <mutex>
#include <system_error>

#include <glib.h>
#include <libintl.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "platform/foundation/Paths.h"

namespace tarvel::platform {
namespace {

constexpr const char* kDomain = kTextDomain;

// ICU's default locale is process-wide and its formatters are not thread-safe, so one lock covers both.
std::mutex& formattingLock() {
    static std::mutex lock;
    return lock;
}

#ifdef TARVEL_BUILD_DIR
bool isBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}
#endif

} // namespace

std::filesystem::path messageCatalogDirectory() {
    // A program under the build tree reads the catalogues built beside it.
#ifdef TARVEL_BUILD_DIR
    if (isBelow(Paths::runningProgram(), TARVEL_BUILD_DIR))
        return TARVEL_BUILD_LOCALE_DIR;
#endif
    return TARVEL_LOCALE_DIR;
}

void bindMessageCatalogs() {
    std::setlocale(LC_ALL, "");
    bindtextdomain(kDomain, messageCatalogDirectory().c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    // The default domain too: the toolkit looks up the program's command-line help there.
    textdomain(kDomain);
    bind_textdomain_codeset(kToolkitDomain, "UTF-8");
}

std::string localizedString(std::string_view key) {
    if (key.empty())
        return {}; // the catalogue's empty key is its header
    const std::string text(key);
    return g_dgettext(kDomain, text.c_str());
}

std::string keyboardLabel(std::string_view key) {
    const std::string text(key);
    return g_dpgettext2(kToolkitDomain, "keyboard label", text.c_str());
}

std::string localizedPlural(std::string_view singular, std::string_view plural, std::uint64_t count) {
    const std::string one(singular);
    const std::string other(plural);
    return g_dngettext(kDomain, one.c_str(), other.c_str(), static_cast<unsigned long>(count));
}

std::string localizedDecimal(std::int64_t value) {
    std::lock_guard<std::mutex> locked(formattingLock());
    // One formatter per locale, kept: making ICU's formatter costs far more than formatting, and a screen reader's
    // list asks for its rows' places as it scrolls.
    static std::unique_ptr<icu::NumberFormat> format;
    static std::string formatLocale;
    const icu::Locale& locale = icu::Locale::getDefault();
    if (!format || formatLocale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::NumberFormat::createInstance(locale, status));
        if (U_FAILURE(status) || !format) {
            format.reset();
            return std::to_string(value);
        }
        format->setGroupingUsed(true);
        formatLocale = locale.getName();
    }
    icu::UnicodeString formatted;
    format->format(static_cast<int64_t>(value), formatted);
    std::string text;
    formatted.toUTF8String(text);
    return text;
}

void setFormattingLocale(std::string_view name) {
    {
        std::lock_guard<std::mutex> locked(formattingLock());
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(std::string(name).c_str()), status);
    }
    noteComposedTextsChanged();
}

namespace {
std::atomic<std::uint64_t> composedTexts{0};
} // namespace

std::uint64_t composedTextsGeneration() {
    return composedTexts.load(std::memory_order_acquire);
}

void noteComposedTextsChanged() {
    composedTexts.fetch_add(1, std::memory_order_acq_rel);
}

std::string fillingPlaceholder(std::string_view format, std::string_view text) {
    const auto at = format.find("%@");
    if (at == std::string_view::npos)
        return std::string(format);
    std::string filled(format.substr(0, at));
    filled += text;
    filled += format.substr(at + 2);
    return filled;
}

std::string fillingPlaceholders(std::string_view format, std::string_view first, std::string_view second) {
    const auto at = format.find("%@");
    if (at == std::string_view::npos)
        return std::string(format);
    return std::string(format.substr(0, at)) + std::string(first) + fillingPlaceholder(format.substr(at + 2), second);
}

} // namespace tarvel::platform
