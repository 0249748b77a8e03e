// The reading pane's bar items: the items it builds itself (reading aid, reader view with its loading sway, the
// sharing services, the next button), their context menus, the share feedback and the rebuilds; the validation of
// the items and of the article shortcuts.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "appcore/ArticleListColumn.h"
#include "appcore/BrowserColumn.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/RootAccess.h"
#include "appcore/SharingPicker.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "article/ButtonNext.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Icons.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/PixelFilters.h"
#include "corekit/base/String.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/gtk/ContextMenu.h"
#include "store/Item_State.h"
#include "store/Service.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/ServiceConnector.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel {

using corekit::CoreButton;
using corekit::CoreShortcut;
using corekit::nav::CoreBarItem;
using corekit::nav::CoreNavigationViewController;

namespace {

// Bar identifiers are this prefix followed by the service's own identifier. itemWithIdentifier
// strips it to find the service, and didShare adds it to find the button.
constexpr std::string_view kServicePrefix = "service.";
// Thirty steps a second; the sway's limit below is in points and is half the width of the icon's
// full bar, which is 18.
constexpr double kReaderStep = 1.0 / 30;
constexpr double kReaderSway = 9;

CoreNavigationViewController* itemsRootNavigation() {
    return dynamic_cast<CoreNavigationViewController*>(app::RootAccess::current());
}

bool isBlankLink(const std::optional<std::string>& link) {
    // A missing link, an empty one and one made only of spaces are all blank, since all_of is true
    // for an empty range. The unsigned char matters: isspace is undefined for negative values,
    // which bytes of UTF-8 text can be.
    return !link || std::all_of(link->begin(), link->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

void setEnabled(CoreBarItem::Button& item, bool enabled) {
    // Items marked hiddenWhenDisabled come and go with this state; the others keep their place in
    // the bar and are only disabled.
    item.button()->setEnabled(enabled);
    if (item.hiddenWhenDisabled())
        item.setHidden(!enabled);
}

void setSelected(CoreBarItem::Button& item, bool selected) {
    // validate runs often, so a button whose state already fits is left alone.
    if (item.button()->isSelected() != selected)
        item.button()->setSelected(selected);
}

ui::Rect iconBox(const ui::Rect& rect, double width, double height) {
    // Only the corner is rounded, so the box keeps its size and lands on whole points: a width of
    // 24 in a rect from 0 to 45 starts at 10.5, rounded to 11.
    return ui::Rect({std::round(rect.midX() - width / 2), std::round(rect.midY() - height / 2)}, {width, height});
}

// A template image drawn as its shape in the colour.
void drawTinted(ui::GraphicsContext& context, const ui::Image& image, const ui::Rect& rect, const ui::Color& color) {
    context.save();
    corekit::drawTintedImage(context, image, rect, color);
    context.restore();
}

ui::Rect aspectFit(const ui::Size& size, const ui::Rect& box) {
    // An image without a size gets the whole box, which also keeps the division below from
    // dividing by zero.
    if (size.width <= 0 || size.height <= 0)
        return box;
    // The smaller ratio decides, so the image fits both ways: 100 by 50 in a box of 52 is scaled
    // by 0.52 to 52 by 26.
    const double scale = std::min(box.width() / size.width, box.height() / size.height);
    const double w = size.width * scale, h = size.height * scale;
    return ui::Rect({box.midX() - w / 2, box.midY() - h / 2}, {w, h});
}

// A sharing service's icon, centred in the drawing's clip box.
void drawServiceIcon(CoreButton& button, ui::GraphicsContext& context, const app::SharingService& service,
                     const std::optional<std::string>& browserId) {
    const ui::Color ink = corekit::face(button)->buttonColor(button);
    const ui::Rect clip = context.clipBoundingBox();
    // Centred on whole points within the clip box: a side of 18 in a width of 45 leaves 13.5, cut
    // to 13.
    const auto square = [&](double side) {
        return ui::Rect(
            {clip.minX() + std::trunc((clip.width() - side) / 2), clip.minY() + std::trunc((clip.height() - side) / 2)},
            {side, side});
    };
    // The service's own toolbar picture comes first and may be up to 52 points in either direction
    // with its proportions kept; the pictures below are drawn in squares of 18.
    if (const auto& image = service.toolbarImage(); image && image->size().width > 0) {
        drawTinted(context, *image, aspectFit(image->size(), square(52)), ink);
        return;
    }
    // A browser's entry ends in this branch whether or not its picture is found, so the service's
    // general image isn't used for it.
    if (browserId) {
        if (auto image = ui::Image::named(*browserId)) {
            drawTinted(context, *image, square(18), ink);
            return;
        }
        // No picture of that browser: the generic one, so the slot never shows blank.
        context.save();
        context.setFillColor(ink);
        corekit::icons::drawTemplateImage(context, "Browser", square(18));
        context.restore();
        return;
    }
    const auto& image = service.image();
    if (!image || image->size().width <= 0)
        return;
    // The program's images are masks; a system service's may be a coloured icon.
    if (service.isSystem())
        context.drawImage(*corekit::monochromeIcon(image, ink, true), square(18));
    else
        drawTinted(context, *image, square(18), ink);
}

// One step of the reader icon's sway: the button drawn again while its timer is the one running and the button
// is in a window.
void scheduleReaderStep(std::weak_ptr<ui::Responder> weak, std::weak_ptr<ArticleViewController::ReaderIconState> state,
                        std::uint64_t generation) {
    // Each step queues the next one, and the block holds the button and the state weakly, so a
    // running sway doesn't keep a removed button alive.
    platform::MainQueue::asyncAfter(kReaderStep, [weak, state, generation] {
        auto owner = state.lock();
        auto view = std::dynamic_pointer_cast<ui::View>(weak.lock());
        // The timer field names the run in charge. A step left over from an earlier run finds
        // another number, or 0, and ends without queuing a successor.
        if (!owner || owner->timer != generation)
            return;
        // Setting 0 here lets the next drawing start a new run once the button is back in a
        // window; with the old number left in place the sway would stay still.
        if (!view || !view->window()) {
            owner->timer = 0;
            return;
        }
        // The step only asks for a drawing. The bars are moved by drawReaderViewIcon, which
        // advances the offset each time it draws a loading button.
        view->setNeedsDisplay(true);
        scheduleReaderStep(weak, state, generation);
    });
}

} // namespace

// --- building the items ---

std::shared_ptr<CoreButton> ArticleViewController::makeNextButton() {
    return ButtonNext::create();
}

void ArticleViewController::drawReadingAidIcon(CoreButton& button, ui::GraphicsContext& context, ui::Rect rect) {
    const ui::Color ink = corekit::face(button)->buttonColor(button);
    const ui::Rect box = iconBox(rect, 24, 20);
    context.save();
    context.setFillColor(ink);
    // The strip of 2 points along the box's edge is what shows that the reading aid is on.
    if (button.isSelected())
        context.fillRect(ui::Rect({box.minX(), box.maxY() - 2}, {box.width(), 2}));
    // The letters follow the button's height: 45 * 0.37 is 16.65, rounded to 17.
    const double size = std::round(button.drawingHeight() * 0.37);
    const auto heavy = corekit::fonts::systemFont(size, ui::FontWeight::heavy, false);
    const auto regular = corekit::fonts::systemFont(size, ui::FontWeight::regular, false);
    // The heavy letter is aligned to the right in the first half and the regular one to the left
    // in the second, so they meet in the middle whatever the widths of their glyphs.
    const double half = box.width() / 2;
    const auto line = [&](const ui::Font& font, double x, corekit::TextAlignment alignment, std::string_view text) {
        const double height = font.lineHeight();
        corekit::String::draw(text, ui::Rect({x, box.midY() - height / 2}, {half, height}), font, ink, 1, std::nullopt,
                              alignment);
    };
    line(*heavy, box.minX(), corekit::TextAlignment::right, "B");
    line(*regular, box.minX() + half, corekit::TextAlignment::left, "R");
    context.restore();
}

void ArticleViewController::drawReaderViewIcon(CoreButton& button, ui::GraphicsContext& context, ui::Rect rect,
                                               const std::shared_ptr<ReaderIconState>& state) {
    const ui::Color ink = corekit::face(button)->buttonColor(button);
    ui::Rect box = iconBox(rect, 24, 20);
    // Four bars fill the box's inner height exactly: 3 * 4 + 2 = 14, which is 20 less a margin of
    // 3 on both sides. A change to one of these numbers needs the others changed with it.
    double thickness = 2, pitch = 4;
    // The smaller icon needs half points, so it is used only where the scale can show them. The
    // sum still holds: the box is 18 high, its inside 12, and 3 * 3.5 + 1.5 = 12.
    if (rect.height() < 38 && corekit::currentBackingScale() > 1) {
        box = box.insetBy(1, 1);
        thickness = 1.5;
        pitch = 3.5;
    }
    // The drawing learns of loading from the button alone: validate makes the item selected and
    // disabled while the reader loads.
    const bool loading = button.isSelected() && !button.isEnabled();
    if (!loading) {
        // Back to the rest position. The 0 also ends a step that is still queued, because
        // generations start at 1 and so none matches it.
        state->offset = 0;
        state->direction = 1;
        state->timer = 0;
    } else {
        if (state->timer == 0) {
            // One counter serves every reader button, so two runs don't share a number. It has no
            // lock and relies on drawing taking place on the main thread.
            static std::uint64_t s_generation = 0; // main
            const auto generation = state->timer = ++s_generation;
            scheduleReaderStep(button.weak_from_this(), state, generation);
        }
        // The offset moves with each drawing, whatever caused it. In steps of 0.5 it needs 18
        // drawings to go from 0 to 9, about 0.6 seconds at the timer's pace, and then turns back.
        state->offset += state->direction / 2;
        if (state->offset >= kReaderSway)
            state->direction = -1;
        else if (state->offset <= 0)
            state->direction = 1;
    }

    // In the larger box the full width is 24 - 6 = 18. At the greatest offset of 9, the first bar
    // has shrunk to its right half, the second to its left half, and the short last bar has moved
    // from the left half to the right.
    const double left = box.minX() + 3, top = box.minY() + 3, full = box.width() - 6;
    const double offset = loading ? state->offset : 0;
    const auto bar = [&](int k, double x, double width) {
        ui::Path path;
        // The width doesn't fall below the thickness, so even the shortest bar keeps its round
        // ends.
        path.addRoundedRect(ui::Rect({x, top + k * pitch}, {std::max(width, thickness), thickness}), thickness / 2,
                            thickness / 2);
        context.fillPath(path);
    };
    context.save();
    context.setFillColor(ink);
    const bool shown = button.isSelected() && button.isEnabled();
    // While the reader is shown the bars are cut out of a filled plate. The clear mode erases what
    // lies beneath it, so the layer is needed to confine that to the plate; without it the bar's
    // background would be erased too.
    if (shown) {
        context.beginTransparencyLayer();
        ui::Path plate;
        plate.addRoundedRect(box, 3, 3);
        context.fillPath(plate);
        context.setBlendMode(ui::GraphicsContext::BlendMode::clear);
    }
    bar(0, left + offset, full - offset);
    bar(1, left, full - offset);
    bar(2, left, full);
    bar(3, left + offset, full / 2);
    if (shown)
        context.endTransparencyLayer();
    context.restore();
}

std::shared_ptr<CoreBarItem> ArticleViewController::itemWithIdentifier(const std::string& identifier) {
    // The buttons keep their handlers, so the handlers hold the pane weakly; a strong pointer
    // would let a button keep its own pane alive.
    auto weak = weakSelf();
    if (identifier == "next.article") {
        auto item = CoreBarItem::Button::create(identifier, &ArticleViewController::makeNextButton);
        // The item is passed in because it isn't in the bar yet, so a lookup by identifier
        // couldn't find it.
        updateNextButton(item);
        return item;
    }
    if (identifier == "share.browser") {
        // Opens the picker while the button is still pressed.
        return CoreBarItem::Button::create(identifier, &CoreButton::create, CoreButton::Event::touchDown);
    }
    if (identifier == "bionic-reader") {
        auto item = CoreBarItem::Button::create(identifier, &CoreButton::create);
        item->button()->setDrawingHandler(&ArticleViewController::drawReadingAidIcon);
        item->button()->onContextMenuHandler = [weak](CoreButton& button, const ui::Event& event) {
            if (auto self = weak.lock())
                self->showContextMenu(button, event, platform::localizedString("Bionic Reading Settings\u2026"),
                                      settingsReadingAidAction);
        };
        return item;
    }
    if (identifier == "readability") {
        auto item = CoreBarItem::Button::create(identifier, &CoreButton::create);
        // The state belongs to this item through its drawing handler. A rebuilt item starts its
        // sway afresh, and steps queued for the old one end when its state is gone.
        auto state = std::make_shared<ReaderIconState>();
        item->button()->setDrawingHandler([state](CoreButton& button, ui::GraphicsContext& context, ui::Rect rect) {
            drawReaderViewIcon(button, context, rect, state);
        });
        item->button()->onContextMenuHandler = [weak](CoreButton& button, const ui::Event& event) {
            auto self = weak.lock();
            if (!self)
                return;
            // Reader settings belong to feed accounts; read-later accounts read every article in the reader.
            const auto userId = app::AppState::shared().userId();
            const auto user = userId ? Store::realm()->object<User>(*userId) : nullptr;
            const auto service = user ? user->service() : nullptr;
            if (!user || !service || service->id() == "ReadLater" || service->serviceType() == 2)
                return;
            self->showContextMenu(button, event, platform::localizedString("Reader View Settings\u2026"),
                                  settingsReaderViewAction);
        };
        return item;
    }
    if (!identifier.starts_with(kServicePrefix))
        return nullptr;
    const auto serviceId = identifier.substr(kServicePrefix.size());
    std::shared_ptr<app::SharingService> service;
    for (const auto& offered : app::SharingPicker::availableServices())
        if (offered->identifier() == serviceId) {
            service = offered;
            break;
        }
    if (!service)
        return nullptr; // no longer offered: the bar leaves it out
    auto item = CoreBarItem::Button::create(identifier, &CoreButton::create);
    item->button()->setToolTip(service->title());
    // Only stored on the item here; didShare brings it up after a share has succeeded in matching
    // this article.
    if (service->notificationText())
        item->setNotificationText(service->notificationText());
    // Set only for services that stand for a browser: what follows the browser prefix names the
    // picture drawServiceIcon looks for.
    std::optional<std::string> browserId;
    if (serviceId.starts_with(app::kBrowserServicePrefix))
        browserId = serviceId.substr(app::kBrowserServicePrefix.size());
    // The handler shares ownership of the service, so the button can still be drawn after the list
    // of services has changed.
    item->button()->setDrawingHandler([service, browserId](CoreButton& button, ui::GraphicsContext& context, ui::Rect) {
        drawServiceIcon(button, context, *service, browserId);
    });
    return item;
}

void ArticleViewController::showContextMenu(CoreButton& button, const ui::Event& event, const std::string& title,
                                            ui::Action action) {
    auto menu = ui::Menu::create();
    auto entry = ui::MenuItem::create(title, action);
    // The target is this pane, so the chosen entry comes back through performAction, which opens
    // the matching settings sheet.
    entry->setTarget(std::static_pointer_cast<ui::Responder>(shared_from_this()));
    menu->addItem(entry);
    ui::popUpContextMenu(menu, event, button);
}

// --- rebuilds and feedback ---

void ArticleViewController::observeBarChanges() {
    // Each call adds another set of observers to m_barObservations, so it should run once per
    // pane; a second call would run every handler twice.
    auto weak = weakSelf();
    const auto on = [&](Settings::Key key, void (ArticleViewController::*handler)()) {
        m_barObservations.push_back(Settings::addObserver(key, [weak, handler](const platform::Notification&) {
            if (auto self = weak.lock())
                ((*self).*handler)();
        }));
    };
    on(Settings::Key::toolbarSharingServices, &ArticleViewController::sharingServiceToolbarItemsDidChange);
    on(Settings::Key::readingAidToolbar, &ArticleViewController::readingAidToolbarItemDidChange);
    m_barObservations.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kDidShareNotification), [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->didShare(notification);
        }));
    // Account changes decide the tag and delete items and which read-later service is the account's own.
    m_barObservations.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kSingleAccountServicesDidChangeNotification), [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->m_barInputs.reset();
        }));
}

void ArticleViewController::relayoutRoot() {
    // The stored inputs are dropped at once, so any layout from here on reads them anew. The
    // layout itself waits for a later turn of the main queue, after the notification that led here
    // has been delivered.
    m_barInputs.reset();
    auto weak = weakSelf();
    platform::MainQueue::async([weak] {
        if (!weak.lock())
            return;
        if (auto* root = itemsRootNavigation())
            root->layout();
    });
}

void ArticleViewController::sharingServiceToolbarItemsDidChange() {
    relayoutRoot();
}

void ArticleViewController::readingAidToolbarItemDidChange() {
    relayoutRoot();
}

void ArticleViewController::didShare(const platform::Notification& notification) {
    if (auto* root = itemsRootNavigation(); root && root->isPinned(std::string(app::RootAccess::kBrowser)))
        return; // the browser gives the feedback
    // The notification's object is expected to be the service's identifier as a string; anything
    // else is ignored.
    const auto service = notification.object.as<std::string>();
    if (!service)
        return;
    auto item = buttonItem(std::string(kServicePrefix) + *service);
    // The shared address has to equal this article's link character for character, so sharing
    // another page brings up no text here.
    const auto* url = notification.value<std::string>("url");
    if (item && url && m_itemLink && *url == *m_itemLink)
        item->showNotificationText();
}

void ArticleViewController::articleViewerDidScroll(ArticleViewer&) {
    // A running collapse or expand places the bars itself.
    if (m_collapsing || m_expanding)
        return;
    // Either bar may be missing or of another kind; the cast then gives null and the loop goes on
    // to the other one.
    for (const std::shared_ptr<ui::ViewController>& bar : {navigationBarController(), toolbarController()}) {
        auto* controller = dynamic_cast<CoreNavigationViewController::BarViewController*>(bar.get());
        if (!controller || !bar->isViewLoaded())
            continue;
        // The bar is laid out again at its present origin and width, so only what layoutBar
        // derives from the scroll position can change.
        const ui::Rect frame = bar->view()->frame();
        ui::Transaction::begin();
        // Without this the frame changes would animate and the bars would trail behind the
        // scrolling.
        ui::Transaction::setDisableActions(true);
        controller->layoutBar(frame.minX(), frame.minY(), frame.width());
        ui::Transaction::commit();
    }
}

// --- the identifier list's inputs ---

const ArticleViewController::BarState& ArticleViewController::barInputs() const {
    // Asked on every bar layout while scrolling: the account's lookups and the settings are kept until either
    // changes, so a layout pays for the list alone.
    const auto& userId = app::AppState::shared().userId();
    const auto defaults = platform::UserDefaults::standard();
    const auto settingsCount = defaults->changeCount();
    auto picker = app::SharingPicker::shared();
    // Four things have to match: the inputs are settled, the account is the same, no setting has
    // changed since, and the picker's services are equal. Without a picker the last one is passed
    // over.
    if (m_barInputs && m_barInputs->settled && m_barInputs->userId == userId &&
        m_barInputs->settingsCount == settingsCount &&
        (!picker || m_barInputs->state.toolbarServices == picker->toolbarServices()))
        return m_barInputs->state;
    // Starts out as settled, so having no account at all is also an answer worth keeping until the
    // account or a setting changes.
    BarInputs inputs{userId, settingsCount, true, {}};
    auto& state = inputs.state;
    state.userId = userId;
    if (userId)
        if (auto user = Store::realm()->object<User>(*userId)) {
            const auto connector =
                synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(*user); });
            if (connector) {
                // Folders count as well as tags: an account that supports either gets the tag
                // item.
                state.canEditTags = connector->supportsItemTags() || connector->supportsItemFolders();
                // Only a read-later account can delete an article; elsewhere the command would do nothing.
                state.showsDelete = connector->isReadLater();
            } else {
                inputs.settled = false; // asked again until the account's connector exists
            }
        }
    // Without a picker, or without a stored setting below, the state keeps the values it was
    // created with.
    if (picker)
        state.toolbarServices = picker->toolbarServices();
    if (defaults->hasValue("bionic.toolbar"))
        state.readingAidToolbar = defaults->boolValue("bionic.toolbar");
    // The reference returned points into m_barInputs, so it holds only until the inputs are reset
    // or built again; a caller that needs them longer has to copy them.
    m_barInputs = std::move(inputs);
    return m_barInputs->state;
}

// --- validation ---

std::shared_ptr<CoreBarItem::Button> ArticleViewController::buttonItem(std::string_view identifier) const {
    // Null when the bar doesn't hold the identifier or holds it as something other than a button,
    // so every caller tests the result.
    return std::dynamic_pointer_cast<CoreBarItem::Button>(corekit::barItem(*this, identifier));
}

bool ArticleViewController::isBrowserHidden() const {
    auto* root = app::RootAccess::current();
    auto* browser = root ? dynamic_cast<corekit::nav::CoreSizeableViewController*>(root->browserController()) : nullptr;
    // No browser, one outside a navigation and one that isn't pinned all count as hidden, and the
    // pane's own sharing items then take over.
    if (!browser)
        return true;
    auto navigation = std::dynamic_pointer_cast<CoreNavigationViewController>(browser->parent());
    return !navigation || !navigation->isPinned(browser->id());
}

void ArticleViewController::updateNextButton(std::shared_ptr<CoreBarItem::Button> button) {
    // Called without an argument, it finds the button in the bar; itemWithIdentifier passes the
    // one it has just built.
    if (!button)
        button = buttonItem("next.article");
    if (!button)
        return;
    auto* root = app::RootAccess::current();
    auto* list = root ? root->itemsCtrl() : nullptr;
    // Without an article list there is no next article, so the button is disabled.
    setEnabled(*button, list && list->canSelectNext());
}

bool ArticleViewController::validate() {
    auto* access = app::RootAccess::current();
    // False means that nothing was checked; the items keep the state they had.
    if (!access)
        return false;
    auto* root = itemsRootNavigation();
    const bool shown = m_item != nullptr;
    const auto tr = [](std::string_view text) { return platform::localizedString(text); };
    // Identifiers that aren't in the bar are skipped, so the code below can name every possible
    // item without asking which ones the settings or the account put there.
    const auto with = [&](std::string_view identifier, const std::function<void(CoreBarItem::Button&)>& apply) {
        if (auto item = buttonItem(identifier))
            apply(*item);
    };

    if (!root || !root->isPinned(std::string(app::RootAccess::kBrowser)))
        with("close.*", [&](auto& item) {
            // In the small and medium layouts the close button works without an article as well;
            // in the others it needs one. While the browser is pinned this item isn't touched.
            const auto layout = access->layoutClass();
            setEnabled(item, shown || layout == app::LayoutClass::Small || layout == app::LayoutClass::Medium);
        });
    // A selected button means unread. The tooltip names what a press would do, and
    // validateShortcut takes it over as the shortcut's title; without an article the previous text
    // stays.
    with("toggle-unread.article", [&](auto& item) {
        const bool unread = shown && Item::State::isUnread(*m_item) == 1;
        setSelected(item, unread);
        setEnabled(item, shown);
        if (shown)
            item.button()->setToolTip(unread ? tr("Mark as Read") : tr("Mark as Unread"));
    });
    with("toggle-starred.article", [&](auto& item) {
        const bool starred = shown && Item::State::isStarred(*m_item) == 1;
        setSelected(item, starred);
        setEnabled(item, shown);
        if (shown)
            item.button()->setToolTip(starred ? tr("Unstar") : tr("Star"));
    });
    with("tag.article", [&](auto& item) {
        setEnabled(item, shown);
        item.button()->setToolTip(tr("Tags\u2026"));
    });
    with("delete.article", [&](auto& item) {
        setEnabled(item, shown);
        item.button()->setToolTip(tr("Delete"));
    });
    with("readability", [&](auto& item) {
        // Loading counts as selected but also disables the button, and that pair is what makes
        // drawReaderViewIcon sway.
        const bool loading = m_viewer && m_viewer->readerLoading();
        const bool selected = m_lockedInReaderMode || loading || (m_viewer && m_viewer->readerMode());
        setSelected(item, selected);
        setEnabled(item, shown && !loading);
        item.button()->setToolTip(selected ? tr("Hide Reader View") : tr("Show Reader View"));
        // Asked for each time, because setSelected skips a state that hasn't changed and the sway
        // begins only when the button is drawn.
        item.button()->setNeedsDisplay(true);
    });
    with("bionic-reader", [&](auto& item) {
        // The state comes from the stored setting, so the button is right even when there is no
        // viewer.
        const bool on = platform::UserDefaults::standard()->boolValue("article.bionic-reader");
        setSelected(item, on);
        setEnabled(item, shown);
        item.button()->setToolTip(on ? tr("Exit Bionic Reading View") : tr("Enter Bionic Reading View"));
    });
    auto navigation = std::dynamic_pointer_cast<CoreNavigationViewController>(parent());
    if (navigation && navigation->isPinned(id())) {
        // These two items depend on the link rather than on the article, since an article without
        // a usable link has nothing to share.
        const bool hasLink = !isBlankLink(m_itemLink);
        with("service.com.tarvelapp.internal.ReadLater", [&](auto& item) {
            setEnabled(item, hasLink);
            item.button()->setToolTip(tr("Add to Read Later"));
        });
        with("share.browser", [&](auto& item) {
            setEnabled(item, hasLink);
            item.button()->setToolTip(tr("Share\u2026"));
        });
    }
    // Which services the bar holds is a setting, so the loop goes over the present identifiers
    // instead of a fixed list. "share.browser" lacks the prefix and isn't touched here.
    if (isBrowserHidden())
        for (const auto& identifier : navigationBarItemIdentifiers())
            if (identifier.starts_with(kServicePrefix))
                with(identifier, [&](auto& item) { setEnabled(item, shown); });
    updateNextButton();
    return true;
}

bool ArticleViewController::validateShortcut(CoreShortcut& shortcut) {
    auto* root = app::RootAccess::current();
    // This asks for the application's current article, not the pane's m_item, as the commands that
    // work by id do.
    const bool current = app::AppState::shared().itemId().has_value();
    const bool browserPinned = root && root->isLastColumnPinned();
    auto* list = root ? root->itemsCtrl() : nullptr;
    const auto action = shortcut.action();
    // The title the bar item's validation gave, else the shortcut's fixed one.
    const auto titleFrom = [&](std::string_view identifier, std::string_view fallback) {
        // Taking the tooltip keeps the menu in step with the button: for an unread article both
        // say "Mark as Read". An item missing from the bar, or one with no tooltip yet, gives the
        // fallback.
        auto item = buttonItem(identifier);
        const auto tip = item ? item->button()->toolTip() : std::string();
        shortcut.setTitle(tip.empty() ? platform::localizedString(fallback) : tip);
    };
    // Moving depends on the list alone, so the next article can be chosen before any is open.
    if (action == nextAction)
        return list && list->canSelectNext();
    if (action == prevAction)
        return list && list->canSelectPrevious();
    // The title is set before the answer is given, so a disabled entry still reads correctly.
    if (action == toggleReaderAction) {
        titleFrom("readability", platform::localizable("Toggle Reader View"));
        return !m_lockedInReaderMode && current && !browserPinned;
    }
    if (action == toggleReadingAidAction) {
        titleFrom("bionic-reader", platform::localizable("Toggle Bionic Reader View"));
        return current && !browserPinned;
    }
    if (action == toggleUnreadAction) {
        titleFrom("toggle-unread.article", platform::localizable("Toggle Read"));
        return current;
    }
    if (action == toggleStarredAction) {
        titleFrom("toggle-starred.article", platform::localizable("Toggle Starred"));
        return current;
    }
    // Having an article isn't enough here: the account also has to support tags or folders.
    if (action == editTagsAction)
        return current && m_canEditTags;
    if (action == toggleBrowserAction) {
        shortcut.setTitle(browserPinned ? platform::localizedString("Close Browser")
                                        : platform::localizedString("View in Browser"));
        // With the browser pinned the command closes it, which needs no article; otherwise it
        // needs one to open.
        return current || browserPinned;
    }
    if (action == defaultBrowserAction) {
        const auto name = app::defaultBrowserName();
        shortcut.setTitle(name ? platform::fillingPlaceholder(platform::localizedString("Open in %@"), *name)
                               : platform::localizedString("Open in Default Browser"));
        // Follows defaultBrowser: with the browser shown, its page decides, and only an address
        // beginning with "http" can be opened outside.
        if (!browserPinned)
            return current;
        auto* page = root ? dynamic_cast<web::CoreBrowserViewController*>(root->browserController()) : nullptr;
        return page && page->pageURL().starts_with("http");
    }
    // Any other shortcut bound to this pane acts on the article, so it needs one and is off while
    // the browser covers it.
    return current && !browserPinned;
}

} // namespace tarvel
