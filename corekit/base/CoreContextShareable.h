#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>

#include "corekit/base/Roles.h"
#include "platform/ui/Image.h"

namespace tarvel::corekit {

// A view that offers the context menu's sharing a context of its own (the article page, the image viewer, the
// browser's page): what is shared ("url", "title", "image", "video" and the like), and the view-image action, where it
// is offered. Found by cross-cast on the view under the pointer. Thread: main.
class CoreContextShareable : public virtual roles::Role {
public:
    using SharingContext = std::map<std::string, std::any>;
    virtual std::optional<SharingContext> sharingContext() const = 0;
    // Whether the view can show an image large (the image viewer), and showing it there.
    virtual bool canViewImage() const { return false; }
    virtual void viewImage(const ui::ImageRef& /*image*/) {}
    // Whether what the view shows is an article's (its page, not a page browsed to).
    virtual bool belongsToArticle() const { return false; }
};

} // namespace tarvel::corekit
