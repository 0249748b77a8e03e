#include "services/common/PreparedHTML.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/html/HTMLContent.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel::services {

Result<std::shared_ptr<const HTMLContent>> htmlContentValue(const JSON& value) {
    auto decoded = HTMLContent::decode(value);
    if (!decoded)
        return fail(decodingError("", "expected an HTML content record"));
    return std::shared_ptr<const HTMLContent>(std::move(*decoded));
}

void decodePreparedHTML(RecordDecoder& members, const JSON& value, ServiceConnectorItem& record) {
    std::optional<std::shared_ptr<const HTMLContent>> title;
    std::optional<std::shared_ptr<const HTMLContent>> content;
    members.set(title, optionalRecord(value, "html_title", htmlContentValue))
        .set(content, optionalRecord(value, "html_content", htmlContentValue));
    record.html_title = title.value_or(nullptr);
    record.html_content = content.value_or(nullptr);
}

} // namespace tarvel::services
