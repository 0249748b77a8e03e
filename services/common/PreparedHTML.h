#pragma once

#include <memory>

#include "services/common/JSONDecoding.h"

namespace tarvel {
class HTMLContent;
class ServiceConnectorItem;
} // namespace tarvel

namespace tarvel::services {

// One parsed article form (HTMLContent's keyed JSON) as a record member.
Result<std::shared_ptr<const HTMLContent>> htmlContentValue(const JSON& value);
// Reads an article record's two parsed forms, "html_title" and "html_content", in the keyed form a record carries once
// it went through the article path; an absent key leaves its form empty, a malformed one fails the record.
void decodePreparedHTML(RecordDecoder& members, const JSON& value, ServiceConnectorItem& record);

} // namespace tarvel::services
