#include "app/AboutViewController.h"

#include <ctime>

#include "appcore/DefaultBrowser.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/gtk/WindowHost.h"
#include "store/Items.h"

namespace tarvel::app {
namespace {

using corekit::nav::CoreBarItem;
using forms::FormView;

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// The navigation controller showing the form's column.
std::shared_ptr<corekit::nav::CoreNavigationViewController>
navigationOf(const std::shared_ptr<forms::FormColumn>& column) {
    return column ? std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(column->parent()) : nullptr;
}

void addText(FormView& form, std::string key, const std::string& text, bool header) {
    form.addCell(FormView::Cell::make<FormView::TextCell>(FormView::Cell::Size::regular, std::move(key), text,
                                                          corekit::TextAlignment::left, std::nullopt, header, false));
}

void addLink(FormView& form, const AboutViewController::Link& link) {
    const std::string url(link.url);
    auto cell = FormView::Cell::make<FormView::MultiButtonCell>(
        FormView::Cell::Size::regular, std::string(link.key), std::string(link.title), std::nullopt, std::nullopt,
        [url](FormView::MultiButtonCell&) { openInDefaultBrowser(url, false); });
    cell->button()->decoration = corekit::CoreMultiButton::Decoration::arrow;
    cell->button()->setNeedsDisplay(true);
    form.addCell(cell);
}

} // namespace

const std::vector<AboutViewController::Link>& AboutViewController::links() {
    // What the program is really built on, under the row keys the screen has always used. The reading aid and the
    // colour-palette extractor are written here, so they get no row. The program has no web site of its own to
    // link to.
    static const std::vector<Link> links = {
        {"realm", "SQLite", "https://www.sqlite.org/"},
        {"readability", "Mozilla Readability", "https://github.com/mozilla/readability"},
        {"reachability", "GLib GNetworkMonitor", "https://gitlab.gnome.org/GNOME/glib"},
        {"oauth", "libcurl", "https://curl.se/libcurl/"},
        {"gtk", "GTK 4", "https://www.gtk.org/"},
        {"webkitgtk", "WebKitGTK", "https://webkitgtk.org/"},
        {"icu", "ICU", "https://icu.unicode.org/"},
    };
    return links;
}

std::string AboutViewController::copyrightLine(int year) {
    return "© " + std::to_string(kFirstYear) + "–" + std::to_string(year) + " " + platform::localizedString(kMaker);
}

std::shared_ptr<AboutViewController> AboutViewController::create() {
    return std::make_shared<AboutViewController>();
}

// --- bars ---

std::vector<std::string> AboutViewController::navigationBarItemIdentifiers() const {
    // Asked of the parents: the bars ask before the form's view is in any window.
    const auto column = forms::FormColumn::holding(*this);
    const auto navigation = navigationOf(column);
    const bool first =
        navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front() == column;
    return {first ? "close.*" : "navback.*", std::string(kTitleIdentifier), "dummy"};
}

std::shared_ptr<CoreBarItem> AboutViewController::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kTitleIdentifier)
        return nullptr;
    auto item = CoreBarItem::Title::create(identifier, CoreBarItem::Title::SizeMode::regularWithCaption);
    item->labels()->setTitle("Tarvel");
    // The licence beside the version, where it takes no row of its own: LICENSE's, as the metainfo names it.
    item->labels()->setCaption(platform::localizedString("Version") + " " + std::string(appVersion()) + " · " +
                               platform::localizedString(kLicense));
    // The labels place the large title from the form's scroll position, so they need the form.
    item->setAssociatedScrollView(formView());
    return item;
}

bool AboutViewController::performActionForItem(CoreBarItem& item, const std::any& /*sender*/) {
    const auto& identifier = item.identifier();
    if (identifier == "close.*") {
        const auto window = isViewLoaded() ? view()->window() : nullptr;
        if (const auto panel = std::dynamic_pointer_cast<corekit::CorePanel>(window))
            panel->close();
        else if (const auto other = std::dynamic_pointer_cast<corekit::CoreWindow>(window))
            other->performClose();
        return true; // also with no window to close
    }
    if (identifier == "navback.*") {
        const auto column = forms::FormColumn::holding(*this);
        const auto navigation = navigationOf(column);
        if (!navigation || !navigation->isPinned(column->id()))
            return false;
        navigation->navigateBack(true, nullptr);
        return true;
    }
    return false;
}

bool AboutViewController::scrollViewDidScroll(corekit::tables::CoreScrollView& /*scrollView*/) {
    if (const auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(corekit::barItem(*this, kTitleIdentifier)))
        title->labels()->layoutLabels();
    return true;
}

// --- rows ---

void AboutViewController::viewDidLoad() {
    FormViewController::viewDidLoad();
    const auto form = formView();
    form->setPullToCloseEnabled(true);
    cancellable = true; // Escape closes it, as it closes any dialog
    form->setSpacingTop(CoreBarItem::Title::regularHeaderHeight());
    setHasToolbar(false);
    form->setDelegate(std::dynamic_pointer_cast<AboutViewController>(shared_from_this()));
    addRows();
}

void AboutViewController::addRows() {
    auto& form = *formView();
    // No thanks section: the repository keeps no list of contributors, and the screen names no one it cannot
    // back.
    addText(form, "includes", platform::localizedString("Acknowledgments"), true);
    for (const auto& link : links())
        addLink(form, link);
    addText(form, "copyright", copyrightLine(currentYear()), false);
}

// --- the About command ---

std::shared_ptr<corekit::CoreFace> aboutFace() {
    const auto current = corekit::CoreFace::current();
    return corekit::brightness(current->background.color) < 0.5 ? corekit::CoreFace::sharedDark()
                                                                : corekit::CoreFace::sharedLight();
}

namespace {

void takeSystemAppearance(ui::Window& window) {
    if (const auto appearance = corekit::Appearance::current()->systemAppearance())
        window.setSystemAppearance(*appearance);
}

} // namespace

std::shared_ptr<corekit::CorePanel> showAbout(std::weak_ptr<AboutViewController>& aboutController,
                                              const std::shared_ptr<ui::Window>& mainWindow) {
    if (const auto open = aboutController.lock(); open && open->isViewLoaded())
        if (const auto window = open->view()->window()) {
            ui::WindowHost::of(window).show();
            window->makeKeyWindow();
            return nullptr;
        }
    auto navigation = corekit::nav::CoreNavigationViewController::PushPop::create();
    navigation->setAlwaysHidesNSWindowButtons(true);
    navigation->layout();
    auto about = AboutViewController::create();
    auto column = forms::FormColumn::create(about);
    navigation->setViewControllers({column});
    navigation->layout();
    aboutController = about;
    column->setFace(aboutFace()); // the form and the bars above it take it from the column
    navigation->setPreferredContentSize(about->preferredContentSize());
    auto panel = corekit::presentInPanel(navigation, mainWindow);
    panel->setResizable(false);
    // The form takes the keys, so that Escape reaches it rather than stopping at the panel.
    panel->makeFirstResponder(about->formView());
    takeSystemAppearance(*panel);
    return panel;
}

void updateAboutFace(const std::weak_ptr<AboutViewController>& aboutController) {
    const auto about = aboutController.lock();
    if (!about)
        return;
    if (const auto column = forms::FormColumn::holding(*about))
        column->setFace(aboutFace());
    else
        about->setFace(aboutFace());
    const auto window = about->isViewLoaded() ? about->view()->window() : nullptr;
    if (!window)
        return;
    takeSystemAppearance(*window);
    if (const auto& content = window->contentView())
        content->postFaceDidChange();
}

} // namespace tarvel::app
