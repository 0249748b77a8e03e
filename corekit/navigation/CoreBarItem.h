#pragma once

#include <any>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/base/Roles.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/support/WeakLink.h"

namespace tarvel::ui {
class View;
}
namespace tarvel::corekit::tables {
class CoreScrollView;
}

namespace tarvel::corekit::nav {

// One element of a bar segment, named by an identifier. Items come only from the factory `item`, which keeps them
// in one process-wide cache per identifier, navigation controller and bar; the layout writes x, width and alpha.
// Thread: main.
class CoreBarItem : public roles::BarItem, public std::enable_shared_from_this<CoreBarItem> {
public:
    using BarViewController = CoreNavigationViewController::BarViewController;
    class Space;
    class Dummy;
    class View;
    class Button;
    class ExtendedView;
    class ClassicExtendedViewBase;
    template <typename Picture> class ClassicExtendedView;
    class TitleView;
    class Refresher;
    class CubeRefresher;
    class Title;
    class WindowButtons;

    // The width of a flexible item, which takes the free room of its segment.
    static constexpr double kFlexibleWidth = std::numeric_limits<double>::max();
    static constexpr double kDefaultWidth = 48;

    // The cached item for the identifier in this bar, or a new one when create is set. Spacers are made anew on
    // every request and never cached.
    static std::shared_ptr<CoreBarItem> item(std::string_view identifier,
                                             const std::shared_ptr<BarViewController>& barViewController, bool create);
    // Drops the view-backed items whose view has left the window; the layout calls it after each pass.
    static void purgeDetachedItems();
    // Counts the changes of the cache (an item made, an item dropped): while it stands, every identifier the
    // factory answered before gets the same item again.
    static std::uint64_t cacheGeneration();
    // A spacer identifier, whose item the factory makes anew on every request.
    static bool isSpace(std::string_view identifier);

    explicit CoreBarItem(std::string identifier) : m_identifier(std::move(identifier)) {}
    ~CoreBarItem() override = default;

    // The item as a view-backed one, none for a plain item: asked for every item whenever the bars are made again,
    // where a cast through the item classes costs more.
    virtual View* asView() { return nullptr; }
    virtual bool coversWholeBar() const { return false; }
    virtual bool hasFlexibleHeight() const { return false; }
    virtual bool wantsAssociatedScrollView() const { return false; }
    virtual std::optional<double> contentWidth() const { return std::nullopt; }
    virtual std::shared_ptr<tables::CoreScrollView> associatedScrollView() const {
        return m_associatedScrollView.lock();
    }
    virtual void setAssociatedScrollView(const std::shared_ptr<tables::CoreScrollView>& view) {
        m_associatedScrollView = view;
    }
    virtual bool visibleOnlyWhenPinned() const { return m_visibleOnlyWhenPinned; }
    virtual void setVisibleOnlyWhenPinned(bool visible) { m_visibleOnlyWhenPinned = visible; }
    virtual const std::string& identifier() const { return m_identifier; }
    virtual void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }
    virtual std::shared_ptr<BarViewController> barViewController() const { return m_barViewController.lock(); }
    // Every cache hit sets it; the same controller again costs no reference count.
    virtual void setBarViewController(const std::shared_ptr<BarViewController>& controller) {
        platform::relink(m_barViewController, controller);
    }
    virtual bool isFlexible() const { return width() == kFlexibleWidth; }
    virtual bool canBeFlexibleIfNeeded() const { return false; }
    virtual double alpha() const { return m_alpha; }
    virtual void setAlpha(double alpha) { m_alpha = alpha; }
    virtual double width() const { return m_width; }
    virtual void setWidth(double width) { m_width = width; }
    virtual double x() const { return m_x; }
    virtual void setX(double x) { m_x = x; }
    virtual double titleOverlap() const { return 0; }

    // Offers the item to the controllers of its bar, in order, until one performs it. Busy controllers (user
    // interaction off) are passed over, except for closing and going back.
    void performAction(const std::any& sender);
    // Asks the bar to place its items again when the view does not have the width yet.
    virtual void widthDidChange() {}

private:
    std::weak_ptr<tables::CoreScrollView> m_associatedScrollView;
    bool m_visibleOnlyWhenPinned = false;
    std::string m_identifier;
    std::weak_ptr<BarViewController> m_barViewController;
    double m_alpha = 1.0;
    double m_width = 0;
    double m_x = 0;
};

// A spacer, 48 points wide or flexible.
class CoreBarItem::Space final : public CoreBarItem {
public:
    using CoreBarItem::CoreBarItem;
};

// An invisible placeholder 48 points wide that keeps a button's place.
class CoreBarItem::Dummy final : public CoreBarItem {
public:
    using CoreBarItem::CoreBarItem;
};

// An item shown by a view: x moves the view on the pixel grid, alpha and isHidden show and hide it.
class CoreBarItem::View : public CoreBarItem {
public:
    // Flexible until the subclass sets the width it needs.
    explicit View(std::string identifier);

    View* asView() override { return this; }

    virtual std::shared_ptr<ui::View> view() const { return m_view; }
    virtual void setView(std::shared_ptr<ui::View> view);
    virtual bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);

    void setAlpha(double alpha) override;
    void setX(double x) override;
    void widthDidChange() override;
    // Hides the view at alpha 0 or when hidden, shows it at a positive alpha; a negative alpha does neither. The
    // layer keeps the alpha as given, the renderer clamps it.
    void applyAlpha();

private:
    std::shared_ptr<ui::View> m_view;
    bool m_hidden = false;
};

} // namespace tarvel::corekit::nav
