#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_IntOrString.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel::services::fever {

// One item of the item calls, and the shape the store reads it in. "is_saved", "is_read" and "created_on_time"
// must be there, in any form. "html_title" and "html_content" are never sent by a server: the article path fills
// them, and a record that carries them reads them in HTMLContent's keyed form. A value once prepared; any thread.
class ServiceFever::Entry final : public ServiceConnectorItem {
public:
    IntOrString id;
    std::optional<IntOrString> feed_id;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> html;
    std::optional<std::string> url;
    IntOrString is_saved;
    IntOrString is_read;
    IntOrString created_on_time; // seconds since 1970

    static Result<Entry> from_json(const services::JSON& value);

    std::string itemExtId() const override { return id.stringValue; }
    // "null" without a "feed_id": no feed has that id, so the article path finds no feed for it.
    std::string feedExtId() const override;
    double published() const override { return static_cast<double>(created_on_time.intValue); }
    std::optional<std::string> link() const override { return url; }
    std::optional<std::string> titleHTML() const override { return title; }
    std::optional<std::string> authorHTML() const override { return author; }
    // "html" with each "<#comment" written "<comment"; none without "html".
    std::optional<std::string> contentHTML() const override;
    // The first image of the parsed body.
    std::optional<std::string> thumbnail() const override;
};

// The answer of "items" and its variants, the items in the server's order.
struct ServiceFever::Items {
    std::optional<std::vector<Entry>> items;
    IntOrString auth;

    static Result<Items> from_json(const services::JSON& value);
    // The items as the article path takes them; none without "items".
    ServiceConnectorItems records() const;
};

// The answer of "unread_item_ids" and "saved_item_ids": ids joined with ",".
struct ServiceFever::ItemIds {
    std::optional<std::string> unread_item_ids;
    std::optional<std::string> saved_item_ids;
    IntOrString auth;

    static Result<ItemIds> from_json(const services::JSON& value);
    // The unread ids when there are any, else the saved ones, split at each "," as they stand (an empty text is
    // one empty id); none without either.
    std::vector<std::string> ids() const;
};

} // namespace tarvel::services::fever
