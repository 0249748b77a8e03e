/*
 * Builds two modal cards that list new features, sharing one screen class and differing in title
 * and items. The two functions at the end gather the content, navigationFor wraps it in a
 * navigation, and the table callbacks turn the stored title and items into a one-row title section
 * followed by an item section. Row heights are measured here from the same fonts, insets and
 * widths the cell classes declare, so a change to one needs the other. The button, the Return key
 * and the bar item all lead to continueButtonAction, which closes the card; the follow-up handler
 * waits for the screen's destruction.
 */
#include "app/Onboarding.h"

#include <algorithm>
#include <cmath>

#include "appcore/AccountsColumn.h"
#include "appcore/RootAccess.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/Icons.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/String.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Version.h"
#include "platform/ui/Window.h"

namespace tarvel::app::onboarding {

using corekit::tables::CoreTableView;

namespace {

// The two cell identifiers must be registered in viewDidLoad before cellForRowAt dequeues with
// them; the third ties the toolbar entry to the button made in itemWithIdentifier.
constexpr std::string_view kTitleIdentifier = "title";
constexpr std::string_view kItemIdentifier = "item";
constexpr std::string_view kContinueIdentifier = "continue";
constexpr double kToolbarHeight = 52;
// The part of the free height that goes above the title; the rest stays below the items.
constexpr double kGoldenShare = 0.382;

ui::Color accent(double alpha) {
    return corekit::CoreButton::accentColor().withAlpha(alpha);
}

// True for an empty string too, as find_first_not_of then finds nothing. ItemCell::wrapsTitle and
// itemHeight both use it, so they agree on which rows count as untitled.
bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

ui::ImageRef checkCircleImage() {
    return corekit::makeImage({44, 44}, corekit::currentBackingScale(), [](ui::GraphicsContext& context) {
        // The icon's rect is 60 points wide on a 44-point canvas, reaching 8 points past each edge
        // (-8 to 52), so the outer margin of the drawing is cut off and the circle appears larger.
        corekit::icons::drawCheckCircleIcon(context, ui::Rect(-8, -8, 60, 60), true);
    });
}

std::shared_ptr<corekit::nav::CoreNavigationViewController::ModalCancellablePushPop>
navigationFor(std::string largeTitle, std::vector<Item> items) {
    auto navigation = corekit::nav::CoreNavigationViewController::ModalCancellablePushPop::create();
    navigation->setPreferredContentSize({480, 640});
    auto screen = WhatsNewController::create();
    // Copied before the title is moved into the screen on the next line; afterwards largeTitle can
    // no longer be relied on.
    std::string spoken = largeTitle;
    screen->setLargeTitle(std::move(largeTitle));
    screen->setItems(std::move(items));
    // The handler captures nothing, because it runs from the screen's destructor, possibly long
    // after this function returned. It looks the root up at that moment and does nothing if the
    // root or its accounts column is gone.
    screen->setHandler([] {
        if (auto* root = RootAccess::current())
            if (auto* accounts = root->usersCtrl())
                accounts->showAccountSetupIfEmpty();
    });
    navigation->setViewControllers({screen});
    navigation->layout();
    // The card has no bar to title it: a screen reader names it by the large title, read as one line.
    std::erase(spoken, '\n');
    // Only the line break is dropped, so the space before it in the title has to stay: "What's new
    // in \nTarvel 5" is read as "What's new in Tarvel 5".
    navigation->view()->setAccessibilityName(std::move(spoken));
    return navigation;
}

} // namespace

// --- rows ---

corekit::fonts::FontRef TitleCell::font() {
    return corekit::fonts::systemFont(34, ui::FontWeight::heavy, false);
}

corekit::fonts::FontRef ItemCell::boldFont() {
    return corekit::fonts::systemFont(15, ui::FontWeight::bold, false);
}

corekit::fonts::FontRef ItemCell::regularFont() {
    return corekit::fonts::systemFont(15, ui::FontWeight::regular, false);
}

bool ItemCell::wrapsTitle() const {
    return title() && !isBlank(*title());
}

ui::Color ItemCell::imageColor() const {
    return accent(0.9);
}

void ItemCell::drawImage(const ui::Image& image, std::optional<ui::Color>, ui::Rect rect) {
    const ui::Rect content = contentRect(bounds());
    // A box 1.5 times as tall as wide from the content's top keeps the icon level with the title's first line.
    const ui::Rect box(rect.minX(), content.minY(), rect.width(), rect.width() * 1.5);
    // The background colour passed in is ignored. With a 44-point-wide rect the box is 66 points
    // tall, so the icon's centre lies 33 points below the content's top, however long the text
    // beside it runs.
    corekit::drawImage(image, box, corekit::ImageAlignment::center, corekit::ImageAlignment::center, imageColor());
}

// --- screen ---

std::shared_ptr<WhatsNewController> WhatsNewController::create() {
    return std::make_shared<WhatsNewController>();
}

WhatsNewController::~WhatsNewController() {
    // The exchange empties the member before the call, so the handler can't run a second time. The
    // screen is already being destroyed here, so a handler must not use it.
    if (auto handler = std::exchange(m_handler, nullptr))
        handler();
}

void WhatsNewController::viewDidLoad() {
    TableColumn::viewDidLoad();
    setHasNavigationBar(false);
    auto table = tableView();
    table->setPullToCloseEnabled(true);
    table->registerCell<TitleCell>(std::string(kTitleIdentifier));
    table->registerCell<ItemCell>(std::string(kItemIdentifier));
    setToolbarItemIdentifiers({std::string(kContinueIdentifier)});
}

// Chooses by the brightness of the inherited face's background, 0.5 and above counting as light,
// as does having no inherited face. Each face is made on first need and kept, so repeated calls
// return the same object.
std::shared_ptr<corekit::CoreFace> WhatsNewController::face() const {
    const auto base = TableColumn::face();
    const bool light = !base || corekit::brightness(base->background.color) >= 0.5;
    auto& made = light ? m_lightFace : m_darkFace;
    if (!made) {
        made = light ? corekit::CoreFace::light() : corekit::CoreFace::dark();
        made->systemAppearance = light ? ui::SystemAppearance::light : ui::SystemAppearance::dark;
    }
    return made;
}

void WhatsNewController::faceDidChange() {
    TableColumn::faceDidChange();
    // The face can change before the toolbar has asked for its button; itemWithIdentifier calls
    // this method again once the button exists.
    if (!m_continueButton)
        return;
    m_continueButton->setTitleColor(accent(0.9), 0);
    m_continueButton->setTitleColor(accent(1), corekit::CoreControl::State::highlighted);
    m_continueButton->setNeedsDisplay(true);
}

std::shared_ptr<corekit::nav::CoreBarItem> WhatsNewController::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kContinueIdentifier)
        return nullptr;
    auto item = std::make_shared<corekit::nav::CoreBarItem::View>(identifier);
    item->setWidth(kFlexibleWidth);
    auto button = corekit::CoreButton::create();
    button->setTitle(m_buttonTitle, 0);
    button->setTitleFont(corekit::fonts::systemFont(17, ui::FontWeight::bold, false));
    // shared_from_this needs a screen already owned by a shared_ptr, which create() provides.
    button->addTarget(std::dynamic_pointer_cast<ui::Responder>(shared_from_this()),
                      corekit::CoreButton::touchUpInsideAction, corekit::CoreControl::Event::touchUpInside);
    item->setView(button);
    // Stored before faceDidChange, which returns early without a button and would leave this one
    // without its title colours. performAction also compares the sender with this pointer.
    m_continueButton = button;
    faceDidChange();
    return item;
}

bool WhatsNewController::performAction(ui::Action action, ui::Responder* sender) {
    if (action == corekit::CoreButton::touchUpInsideAction && sender == m_continueButton.get()) {
        continueButtonAction();
        return true;
    }
    return TableColumn::performAction(action, sender);
}

bool WhatsNewController::insertNewline(ui::Responder* /*sender*/) {
    continueButtonAction();
    return true;
}

// Covers activation of the bar item itself, while performAction handles a press on the button
// inside it.
bool WhatsNewController::performActionForItem(corekit::nav::CoreBarItem& item, const std::any&) {
    if (item.identifier() != kContinueIdentifier)
        return false;
    continueButtonAction();
    return true;
}

void WhatsNewController::continueButtonAction() {
    // Without a loaded view or a window the pointer is null, the cast below yields null as well,
    // and the card is dismissed through its presenter.
    const auto window = isViewLoaded() ? view()->window() : nullptr;
    if (auto* panel = dynamic_cast<corekit::CorePanel*>(window.get()))
        panel->close();
    else
        corekit::dismissFromPresenter(*this);
}

// --- table ---

std::int64_t WhatsNewController::numberOfRowsInSection(CoreTableView&, std::int64_t section) {
    return section == 0 ? 1 : static_cast<std::int64_t>(m_items.size());
}

std::shared_ptr<corekit::tables::CoreTableViewCell> WhatsNewController::cellForRowAt(CoreTableView& table,
                                                                                     IndexPath indexPath) {
    if (indexPathSection(indexPath) == 0) {
        auto cell = table.dequeueReusableCell(std::string(kTitleIdentifier));
        cell->setTitle(m_largeTitle);
        return cell;
    }
    auto cell = table.dequeueReusableCell(std::string(kItemIdentifier));
    // A negative row would become a huge unsigned number, so the single bound check below covers
    // both ends.
    const auto row = static_cast<std::size_t>(indexPathRow(indexPath));
    if (row < m_items.size()) {
        const auto& item = m_items[row];
        // All three values are set even when empty or null, since a reused cell may still hold
        // those of another row.
        cell->setTitle(item.title);
        cell->setText(item.text);
        cell->setImage(item.image);
    }
    return cell;
}

double WhatsNewController::availableWidth(CoreTableView& table) const {
    const auto insets = table.contentInset();
    // The two 20s are the left and right insets of both cell classes, and 320 is their
    // maxContentWidth. A 480-point table without insets gives min(440, 320) = 320; a 300-point one
    // gives 260.
    return std::min(table.bounds().width() - insets.left - insets.right - 20 - 20, 320.0);
}

double WhatsNewController::titleHeight(double width) const {
    return corekit::String::height(m_largeTitle, *TitleCell::font(), width) + TitleCell::kInsets.top +
           TitleCell::kInsets.bottom;
}

// The icon and its gap come off the text width: at 320 points a row with an image measures its
// text at 320 - 44 - 8 = 268, a row without one at the full 320.
double WhatsNewController::itemHeight(const Item& item, double width) const {
    if (item.image)
        width -= ItemCell::kImageSide + ItemCell::kImageSpacing;
    // An empty title still takes its line, so every row's text starts at the same depth.
    const std::string title = isBlank(item.title) ? "-" : item.title;
    return corekit::String::height(title, *ItemCell::boldFont(), width) + ItemCell::kInsets.top +
           corekit::String::height(item.text, *ItemCell::regularFont(), width) + ItemCell::kInsets.bottom + 1;
}

std::optional<double> WhatsNewController::heightForRowAt(CoreTableView& table, IndexPath indexPath) {
    const double width = availableWidth(table);
    if (indexPathSection(indexPath) == 0)
        return titleHeight(width);
    const auto row = static_cast<std::size_t>(indexPathRow(indexPath));
    // A row past the end of the items gets no height.
    return row < m_items.size() ? itemHeight(m_items[row], width) : 0;
}

// Places the content by giving the first section a header made from the height left over. With a
// 640-point table and 400 points of rows, (640 - 52 - 400) * 0.382 = 71.8, rounded up to 72. Rows
// taller than the table make the difference negative, which becomes 0. The sum uses the same
// functions as heightForRowAt, so it matches the real rows.
std::optional<double> WhatsNewController::heightForHeaderInSection(CoreTableView& table, std::int64_t section) {
    if (section != 0)
        return 0;
    const double width = availableWidth(table);
    double content = titleHeight(width);
    for (const auto& item : m_items)
        content += itemHeight(item, width);
    return std::max(0.0, std::ceil((table.frame().height() - kToolbarHeight - content) * kGoldenShare));
}

std::optional<double> WhatsNewController::heightForFooterInSection(CoreTableView&, std::int64_t section) {
    // Room below the last item; the header's calculation does not count it.
    return section == 1 ? 20 : 0;
}

// --- the two screens ---

// No widgets row: a Linux desktop has no place for the program's widgets.
std::vector<Item> whatsNewItems() {
    // Shown in this order. The last entry has neither title nor image, so itemHeight reserves one
    // title line for it and measures its text at full width.
    return {
        {platform::localizedString("Feeds (Cloud Sync)"),
         platform::localizedString("Sync all your feeds and articles with Cloud Sync."),
         ui::Image::named("ServiceCloud")},
        {platform::localizedString("Read Later (Cloud Sync)"),
         platform::localizedString("Tarvel's built-in read later service now has support for tags."),
         ui::Image::named("ServiceReadLater")},
        {platform::localizedString("Mark as read on scroll"),
         platform::localizedString("Yes! Tarvel finally adds an option to enable marking as read while scrolling."),
         checkCircleImage()},
        {"",
         platform::localizedString("A lot of other changes and improvements like an updated UI, more article viewer "
                                   "options, collapsible feed list sections and more…"),
         nullptr},
    };
}

std::vector<Item> whatsNewUpdateItems() {
    return {
        {platform::localizedString("App Font Style"),
         platform::localizedString("New appearance option to set your preferred UI font style, letting you choose "
                                   "between the current default sans-serif font, a rounded one or a mix of serif "
                                   "and sans-serif."),
         ui::Image::named("PrefAppearance")},
        {platform::localizedString("Colored Links"),
         platform::localizedString("You now can enable link coloring for the article viewer."),
         ui::Image::named("PrefReading")},
        {platform::localizedString("Font Chooser"),
         platform::localizedString("Choose any installed font for the article viewer."),
         ui::Image::named("PrefReading")},
        {platform::localizedString("Note"),
         platform::localizedString(
             "Tarvel's default appearance does not change with this update. These new settings are just optional "
             "additions and can be found in the Preferences, sections Appearance and Reading."),
         nullptr},
    };
}

std::shared_ptr<corekit::nav::CoreNavigationViewController::ModalCancellablePushPop> whatsNewController() {
    // The version replaces the %@ of the localized title, here the major number alone; the
    // update's card below uses major and minor. The line break splits the large title in two.
    return navigationFor(
        platform::fillingPlaceholder(platform::localizedString("What's new in \nTarvel %@"), platform::kVersionMajor),
        whatsNewItems());
}

std::shared_ptr<corekit::nav::CoreNavigationViewController::ModalCancellablePushPop> whatsNewUpdateController() {
    return navigationFor(platform::fillingPlaceholder(platform::localizedString("What's new in \nTarvel %@"),
                                                      platform::kVersionMajorMinor),
                         whatsNewUpdateItems());
}

} // namespace tarvel::app::onboarding
