#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::ext {

// One attachment of a shared item, as the executable that received it wraps it: what it can give and the asynchronous
// loads. A load answers once, on whatever thread the source delivers on; nothing for a failed load.
class ItemProvider {
public:
    virtual ~ItemProvider() = default;
    virtual bool canLoadURL() const = 0;
    virtual bool canLoadText() const = 0;
    virtual void loadURL(std::function<void(std::optional<std::string> url)> completion) = 0;
    // The attachment as plain text.
    virtual void loadText(std::function<void(std::optional<std::string> text)> completion) = 0;
};

// One item handed to an extension, with its attachments in order.
struct ExtensionItem {
    std::vector<std::shared_ptr<ItemProvider>> attachments;
};

// The request an extension was started with: its input items in order.
struct ExtensionContext {
    std::vector<ExtensionItem> inputItems;
};

} // namespace tarvel::ext
