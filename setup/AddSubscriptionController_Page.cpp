/*
 * Lets a form act as a page of the flow's navigation. Column wraps a page and passes the
 * navigation's questions on to it; column() makes that wrapper, and navigation() finds the way
 * back through the wrapper's parent. The bar actions, goBack() and pushPage() all depend on this
 * path, and do nothing while the page has no column in a navigation. Ownership runs one way, from
 * navigation to column to page, so a popped page can go away. afterDelay() serves work that has to
 * wait for a push to finish.
 */
#include "setup/AddSubscriptionController_Page.h"

#include <atomic>

#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/View.h"

namespace tarvel::setup {

using corekit::nav::CoreBarItem;
using corekit::nav::CoreNavigationViewController;

// A form is a scroll controller, not a column, so each page goes into the navigation inside one of these: the
// column answers the navigation's questions with the page's answers and holds the page as its only child.
class AddSubscriptionController::Page::Column final : public corekit::nav::CoreSizeableViewController {
public:
    explicit Column(std::shared_ptr<Page> page) : m_page(std::move(page)) {}

    std::string id() const override { return m_page->id(); }
    double width() const override { return m_page->width(); }
    void setWidth(double width) override { m_page->setWidth(width); }
    double minWidth() const override { return m_page->minWidth(); }
    double maxWidth() const override { return m_page->maxWidth(); }

    std::vector<std::string> navigationBarItemIdentifiers() const override {
        return m_page->navigationBarItemIdentifiers();
    }
    std::vector<std::string> toolbarItemIdentifiers() const override { return m_page->toolbarItemIdentifiers(); }
    bool hasToolbar() const override { return m_page->hasToolbar(); }
    bool hasNavigationBar() const override { return m_page->hasNavigationBar(); }
    // The base class keeps the controller for the column and the page gets the same one, since the
    // navigation deals with the column while the items belong to the page.
    void setNavigationBarController(const std::shared_ptr<corekit::roles::BarController>& controller) override {
        CoreSizeableViewController::setNavigationBarController(controller);
        m_page->setNavigationBarController(controller);
    }
    void setToolbarController(const std::shared_ptr<corekit::roles::BarController>& controller) override {
        CoreSizeableViewController::setToolbarController(controller);
        m_page->setToolbarController(controller);
    }
    std::shared_ptr<CoreBarItem> itemWithIdentifier(const std::string& identifier) override {
        return m_page->itemWithIdentifier(identifier);
    }
    bool performActionForItem(CoreBarItem& item, const std::any& sender) override {
        return m_page->performActionForItem(item, sender);
    }
    double spacingTop() const override { return m_page->spacingTop(); }
    double visibleSpacingTop() const override { return m_page->visibleSpacingTop(); }
    double largeTitleLocation() const override { return m_page->largeTitleLocation(); }
    double navigationBarSeparatorVisiblity() const override { return m_page->navigationBarSeparatorVisiblity(); }
    double navigationBarSeparatorInset() const override { return m_page->navigationBarSeparatorInset(); }
    ui::Size preferredContentSize() override { return m_page->preferredContentSize(); }
    bool handleReturnKey() override { return m_page->handleReturnKey(); }

    // The base class has to make the column's view first, because its bounds size the page's view.
    // The page becomes a child controller before its view goes in, and the mask keeps that view
    // filling the column when the column is resized later.
    void loadView() override {
        CoreSizeableViewController::loadView();
        addChild(m_page);
        const auto& pageView = m_page->view();
        pageView->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
        pageView->setFrame(view()->bounds());
        view()->addSubview(pageView);
    }

private:
    std::shared_ptr<Page> m_page;
};

AddSubscriptionController::Page::Page(std::string name) {
    static std::atomic<int> pages{0};
    // One counter serves all names, so the first pages may be "form-search-1" and
    // "form-folders-2". The number keeps two search pages in one navigation apart; with equal ids,
    // isPinned() could not tell the covered one from the one on top.
    setId("form-" + name + "-" + std::to_string(++pages));
    setHasToolbar(false);
}

// Needs a page that a shared_ptr already owns, so it can't be called from a constructor. The page
// keeps just a weak pointer to the result: the caller must hold or push it, else the column goes
// at once and the next call makes another.
std::shared_ptr<corekit::nav::CoreSizeableViewController> AddSubscriptionController::Page::column() {
    if (auto existing = m_column.lock())
        return existing;
    auto made = std::make_shared<Column>(std::dynamic_pointer_cast<Page>(shared_from_this()));
    m_column = made;
    return made;
}

// Null before column() is first called, after the column has gone, and while the column's parent
// isn't a navigation controller.
std::shared_ptr<CoreNavigationViewController> AddSubscriptionController::Page::navigation() const {
    auto holder = m_column.lock();
    return holder ? std::dynamic_pointer_cast<CoreNavigationViewController>(holder->parent()) : nullptr;
}

bool AddSubscriptionController::Page::isPinnedInNavigation() const {
    auto shown = navigation();
    return shown && shown->isPinned(id());
}

void AddSubscriptionController::Page::closeFlow() {
    corekit::dismissFromPresenter(*this);
}

// The pinned test stops a late call from a covered page from taking away the page above it.
void AddSubscriptionController::Page::goBack() {
    if (auto shown = navigation(); shown && shown->isPinned(id()))
        shown->navigateBack(true, nullptr);
}

// Without a navigation nothing is pushed and no restore is scheduled. Otherwise the delay runs
// from the start of the push, so the form stays as it is until the next page has had time to cover
// it.
void AddSubscriptionController::Page::pushPage(const std::shared_ptr<Page>& page) {
    auto shown = navigation();
    if (!shown)
        return;
    shown->push(page->column(), true);
    afterDelay(kRestoreDelay, [weak = weakSelf<Page>()] {
        if (auto self = weak.lock())
            self->restore();
    });
}

bool AddSubscriptionController::Page::performActionForItem(CoreBarItem& item, const std::any&) {
    // Bar items may reach a page that is covered by another; such a page declines them, close
    // included.
    if (!isPinnedInNavigation())
        return false;
    if (item.identifier() == "close.*") {
        closeFlow();
        return true;
    }
    if (item.identifier() == "navback.*") {
        goBack();
        return true;
    }
    // False leaves the item to the subclass, which calls this method first and then tries its own
    // identifiers.
    return false;
}

std::shared_ptr<CoreBarItem> AddSubscriptionController::Page::titleItem(const std::string& identifier,
                                                                        const std::string& title, bool centred) {
    auto item = CoreBarItem::Title::create(identifier, CoreBarItem::Title::SizeMode::regular);
    // The labels place the large title from the rows' scroll position.
    item->setAssociatedScrollView(scrollView());
    const auto& labels = item->labels();
    labels->setTitle(title);
    if (centred) {
        // Both alignments are plain fields, so setting them changes nothing by itself;
        // layoutLabels() applies them.
        labels->alignment = corekit::TextAlignment::center;
        labels->expandedAlignment = corekit::TextAlignment::center;
        labels->layoutLabels();
    }
    return item;
}

void afterDelay(double seconds, std::function<void()> closure) {
    // The clock decides when and the main queue decides where: the closure touches the interface
    // and must not run on whatever thread the clock uses. It is moved out to the queue, so it can
    // run once. The closure has to check for itself that its page still exists, as pushPage() does
    // with a weak pointer.
    platform::Clock::current().schedule(platform::Clock::seconds(seconds), [closure = std::move(closure)]() mutable {
        platform::MainQueue::async(std::move(closure));
    });
}

} // namespace tarvel::setup
