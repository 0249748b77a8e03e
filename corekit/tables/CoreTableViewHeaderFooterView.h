#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/base/Roles.h"
#include "corekit/tables/CoreTableViewReusableView.h"

namespace tarvel::corekit::tables {

// A section header or footer: a clear view whose drawing goes into its content view, which fills it and redraws on
// every bounds change. Subclasses draw in draw(Rect). Made only through make<T>, since the content view is added
// once the view is owned. Thread: main.
class CoreTableViewHeaderFooterView : public CoreTableViewReusableView, public roles::TableHeaderFooterView {
public:
    class ContentView;

    template <typename T, typename... Args> static std::shared_ptr<T> make(Args&&... args) {
        auto view = std::make_shared<T>(std::forward<Args>(args)...);
        view->finishInit();
        return view;
    }
    static std::shared_ptr<CoreTableViewHeaderFooterView> create(std::optional<std::string> reuseIdentifier) {
        return make<CoreTableViewHeaderFooterView>(std::move(reuseIdentifier));
    }
    explicit CoreTableViewHeaderFooterView(std::optional<std::string> reuseIdentifier);

    const std::shared_ptr<ContentView>& contentView() const { return m_contentView; }

    // The header's contents, drawn into the content view; the base draws nothing.
    using ui::View::draw;
    virtual void draw(ui::Rect /*dirtyRect*/) {}
    // The face's background, or none over the sidebar and selection materials, where the list's shows through.
    virtual void updateAppearance();

    using CoreKitView::setNeedsDisplay;
    void setNeedsDisplay(); // the content view's
    void faceDidChange() override;

    // Run by make: adds the content view; subclasses add their own subviews after calling it.
    virtual void finishInit();

protected:
    void applyPlainBackground();

private:
    std::shared_ptr<ContentView> m_contentView;
};

class CoreTableViewHeaderFooterView::ContentView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override; // the superview's draw(Rect)
};

} // namespace tarvel::corekit::tables
