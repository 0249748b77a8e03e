/*
 * Parses the title and body of fetched articles before they are stored, and shortens an article's
 * text for the list.
 */
#include "sync/ServiceConnectorItem.h"

#include "platform/html/HTMLContent.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"
#include "store/Item_Observer.h"

namespace tarvel {

void prepareItemsHTML(const ServiceConnectorItems& items, ServiceConnectorItems& result) {
    result.reserve(result.size() + items.size());
    for (const auto& item : items) {
        if (auto title = item->titleHTML())
            item->html_title = HTMLContent::create(*title);
        else
            item->html_title = nullptr;
        // A contentHTML that is present but empty still counts as HTML; only an absent one falls
        // back to the text.
        if (auto html = item->contentHTML())
            item->html_content = HTMLContent::create(*html, item->link());
        else
            item->html_content = HTMLContent::create(item->contentText().value_or(""), item->link(), true);
        // The result shares the records with items, so the forms written above show through both
        // lists.
        result.push_back(item);
    }
}

std::string itemSummary(std::string_view text, const std::optional<std::string>& feedUrl) {
    constexpr std::size_t kSummaryCharacters = 280;
    // With no feedUrl this test is skipped and the limit applies.
    if (feedUrl && urlHost(*feedUrl) == kTwitterWebHost)
        return std::string(text);
    return platform::abbreviatedText(text, kSummaryCharacters);
}

} // namespace tarvel
