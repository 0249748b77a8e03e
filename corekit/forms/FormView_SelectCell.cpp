#include "corekit/forms/FormView_SelectCell.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/Shape.h"
#include "corekit/base/String.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace tarvel::forms {

namespace {

constexpr unsigned kNormal = 0;

FormView::PopUpButton::Presenter& presenter() {
    static FormView::PopUpButton::Presenter current; // main
    return current;
}

// The chevron after the value text, in the face's faint button colour.
class DecorationView final : public corekit::CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void draw(ui::GraphicsContext& context, ui::Rect /*dirtyRect*/) override {
        const ui::Color colour = face()->cell.button.normal.disabled;
        context.save();
        context.setFillColor(colour);
        context.setStrokeColor(colour);
        corekit::Shape::popup(24).draw(bounds(), corekit::ImageAlignment::center, false);
        context.restore();
    }
    void faceDidChange() override {
        CoreKitView::faceDidChange();
        setNeedsDisplay();
    }
};

corekit::fonts::FontRef familyAtSizeOf(const corekit::CoreLabel& label, const std::string& family) {
    const auto current = label.font();
    const double size = current ? current->pointSize() : corekit::fonts::preferredFont("body")->pointSize();
    return corekit::fonts::font(family, size);
}

constexpr double kSeparatorHeight = 9;
constexpr double kCheckColumn = 24;

// The option menu as a list under the row, inside a catcher over the whole content view: a click on an entry
// chooses it, any other click closes the list. Each entry is at least the row's height less 5, shows a check mark
// on the current choice, its image fitted to that height and its title in its own font. A list taller than the
// window is cut to it and scrolls (the wheel, or the keys following the highlight), with a thumb at its edge.
class ListCatcher;

// An entry of the open list as a screen reader finds it: a choice over its drawn row, which the list draws and the
// pointer reaches through the list; pressed, it chooses as a click does.
class OptionEntry final : public ui::View {
public:
    explicit OptionEntry(std::shared_ptr<ui::MenuItem> item) : ui::View(ui::Rect()), m_item(std::move(item)) {
        setAccessibilityRole(ui::AccessibilityRole::menuItem);
    }
    std::string accessibilityName() const override { return m_item->title(); }
    unsigned accessibilityStates() const override {
        return (m_item->isChecked() ? ui::AccessibilityState::checked : 0) |
               (m_item->isEnabled() ? 0 : ui::AccessibilityState::disabled);
    }
    bool accessibilityPerformPress() override;
    std::shared_ptr<ui::View> hitTest(ui::Point) override { return nullptr; }
    const std::shared_ptr<ui::MenuItem>& item() const { return m_item; }

private:
    std::shared_ptr<ui::MenuItem> m_item;
};

class OptionsList final : public corekit::CoreKitView {
public:
    OptionsList(ui::Rect frame, std::shared_ptr<ui::Menu> menu, double entryHeight)
        : CoreKitView(frame), m_menu(std::move(menu)), m_entryHeight(entryHeight) {
        setAccessibilityRole(ui::AccessibilityRole::menu);
    }

    // Once made: a view takes subviews only when it is shared.
    void makeEntries() {
        for (const auto& item : m_menu->items())
            if (!item->isSeparatorItem()) {
                auto entry = std::make_shared<OptionEntry>(item);
                addSubview(entry);
                m_entries.push_back(entry);
            }
        placeEntries();
    }

    // The entry views over the rows as drawn, scrolled with them.
    void placeEntries() {
        double y = -m_offset;
        auto entry = m_entries.begin();
        for (const auto& item : m_menu->items()) {
            if (item->isSeparatorItem()) {
                y += kSeparatorHeight;
                continue;
            }
            if (entry != m_entries.end())
                (*entry++)->setFrame(ui::Rect(0, y, bounds().width(), m_entryHeight));
            y += m_entryHeight;
        }
    }
    // The accessible focus follows the highlighted entry as Up and Down move it.
    std::shared_ptr<ui::View> highlightedEntry() const {
        for (const auto& entry : m_entries)
            if (entry->item() == highlighted)
                return entry;
        return nullptr;
    }

    static double heightFor(const ui::Menu& menu, double entryHeight) {
        double height = 0;
        for (const auto& item : menu.items())
            height += item->isSeparatorItem() ? kSeparatorHeight : entryHeight;
        return height;
    }

    void draw(ui::GraphicsContext& context, ui::Rect /*dirtyRect*/) override {
        const auto& current = face();
        // Over the rows it covers: the dark palettes' row colour is clear, shown on the form's own background.
        context.setFillColor(current->form.background.color);
        context.fillRect(bounds());
        context.setFillColor(current->form.cell.background.color);
        context.fillRect(bounds());
        if (const auto& overlay = current->form.cell.background.overlay) {
            context.setFillColor(*overlay);
            context.fillRect(bounds());
        }
        const auto titleFont = corekit::fonts::preferredFont("body");
        context.save();
        context.clipToRect(bounds());
        double y = -m_offset;
        for (const auto& item : m_menu->items()) {
            if (item->isSeparatorItem()) {
                context.setFillColor(current->cell.separator);
                context.fillRect(ui::Rect(kCheckColumn, y + kSeparatorHeight / 2, bounds().width() - kCheckColumn, 1));
                y += kSeparatorHeight;
                continue;
            }
            const ui::Rect entry(0, y, bounds().width(), m_entryHeight);
            if (item == highlighted) {
                context.setFillColor(corekit::CoreButton::accentColor().withAlpha(0.25));
                context.fillRect(entry);
            }
            const auto look = std::static_pointer_cast<SelectEntryLook>(item->representedObject());
            const double checkLine = titleFont->pointSize() * 1.3;
            if (item->isChecked())
                corekit::String::draw(
                    "\u2713", ui::Rect(6, entry.minY() + (entry.height() - checkLine) / 2, kCheckColumn - 6, checkLine),
                    *titleFont, current->cell.title.normal, 1);
            double x = kCheckColumn;
            if (look && look->image) {
                const ui::Size size = look->image->size();
                const ui::Rect box(x, entry.minY(), size.width, entry.height());
                corekit::drawImage(*look->image, corekit::aspectFitRect(size, box), corekit::ImageAlignment::center,
                                   corekit::ImageAlignment::center);
                x += size.width + 6;
            }
            const auto font =
                look && look->fontName
                    ? corekit::fonts::font(*look->fontName, corekit::fonts::preferredFont("title3")->pointSize())
                    : titleFont;
            const double lineHeight = font->pointSize() * 1.3;
            corekit::String::draw(
                item->title(),
                ui::Rect(x, entry.minY() + (entry.height() - lineHeight) / 2, entry.maxX() - x - 8, lineHeight), *font,
                current->cell.title.normal, 1);
            y += m_entryHeight;
        }
        context.restore();
        const double content = heightFor(*m_menu, m_entryHeight);
        if (content > bounds().height()) {
            const double track = bounds().height();
            const double thumb = std::max(20.0, track * track / content);
            const double top = (track - thumb) * m_offset / (content - track);
            context.setFillColor(current->cell.button.normal.disabled);
            context.fillRect(ui::Rect(bounds().maxX() - 5, top, 3, thumb));
        }
    }

    // The entry under a point of the list, if it is one that can be chosen.
    std::shared_ptr<ui::MenuItem> entryAt(ui::Point point) const {
        double y = -m_offset;
        for (const auto& item : m_menu->items()) {
            const double height = item->isSeparatorItem() ? kSeparatorHeight : m_entryHeight;
            if (point.y >= y && point.y < y + height)
                return item->isSeparatorItem() ? nullptr : item;
            y += height;
        }
        return nullptr;
    }

    // How far the entries are scrolled up, kept between the top and the last entry's bottom at the list's bottom.
    double offset() const { return m_offset; }
    double entryHeight() const { return m_entryHeight; }
    void scrollTo(double offset) {
        const double most = std::max(0.0, heightFor(*m_menu, m_entryHeight) - bounds().height());
        const double next = std::clamp(offset, 0.0, most);
        if (next == m_offset)
            return;
        m_offset = next;
        placeEntries();
        setNeedsDisplay();
    }

    // Scrolls the least that shows the whole highlighted entry.
    void revealHighlight() {
        double y = 0;
        for (const auto& item : m_menu->items()) {
            const double height = item->isSeparatorItem() ? kSeparatorHeight : m_entryHeight;
            if (item == highlighted) {
                if (y < m_offset)
                    scrollTo(y);
                else if (y + height > m_offset + bounds().height())
                    scrollTo(y + height - bounds().height());
                return;
            }
            y += height;
        }
    }

    // The entry the keys move to (Up, Down) and choose (Return): the one after or before `highlighted`, wrapping
    // round none; separators and disabled entries are passed over.
    void moveHighlight(int direction) {
        std::vector<std::shared_ptr<ui::MenuItem>> choosable;
        for (const auto& item : m_menu->items())
            if (!item->isSeparatorItem() && item->isEnabled())
                choosable.push_back(item);
        if (choosable.empty())
            return;
        const auto at = std::find(choosable.begin(), choosable.end(), highlighted);
        if (at == choosable.end())
            highlighted = direction > 0 ? choosable.front() : choosable.back();
        else if (direction > 0 && at + 1 != choosable.end())
            highlighted = *(at + 1);
        else if (direction < 0 && at != choosable.begin())
            highlighted = *(at - 1);
        revealHighlight();
        setNeedsDisplay(); // the whole layer: the list does not redraw on its own
    }

    std::shared_ptr<ui::MenuItem> highlighted;

private:
    std::shared_ptr<ui::Menu> m_menu;
    double m_entryHeight;
    double m_offset = 0;
    std::vector<std::shared_ptr<OptionEntry>> m_entries;
};

class ListCatcher final : public corekit::CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void mouseDown(const ui::Event& event) override {
        auto keep = shared_from_this();
        std::shared_ptr<ui::MenuItem> chosen;
        if (list) {
            const ui::Point at = list->convertPointFromView(event.locationInWindow, nullptr);
            if (list->bounds().contains(at))
                chosen = list->entryAt(at);
        }
        close();
        if (chosen)
            chosen->performAction();
    }
    // The wheel scrolls the list wherever the pointer is: the catcher covers the window while the list is open.
    void scrollWheel(const ui::Event& event) override {
        if (list)
            list->scrollTo(list->offset() -
                           event.scrollingDeltaY * (event.hasPreciseScrollingDeltas ? 1 : list->entryHeight()));
    }
    // The keys work the open list: Up and Down move through its entries, Return chooses, Escape closes.
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::Event& event) override {
        auto keep = shared_from_this();
        switch (event.keyCode) {
        case ui::keyCode::upArrow:
        case ui::keyCode::downArrow:
            if (list)
                list->moveHighlight(event.keyCode == ui::keyCode::downArrow ? 1 : -1);
            return;
        case ui::keyCode::returnKey: {
            const auto chosen = list ? list->highlighted : nullptr;
            close();
            if (chosen)
                chosen->performAction();
            return;
        }
        case ui::keyCode::escape:
            close();
            return;
        default:
            return; // the list keeps the keys while it is open
        }
    }
    void close() {
        const auto host = window();
        removeFromSuperview();
        if (host)
            host->makeFirstResponder(previousResponder.lock());
    }
    std::shared_ptr<ui::View> accessibilityFocusedView() override {
        auto entry = list ? list->highlightedEntry() : nullptr;
        if (entry)
            return entry;
        return list ? std::static_pointer_cast<ui::View>(list) : CoreKitView::accessibilityFocusedView();
    }
    std::shared_ptr<OptionsList> list;
    std::weak_ptr<ui::Responder> previousResponder;
};

bool OptionEntry::accessibilityPerformPress() {
    if (!m_item->isEnabled())
        return false;
    auto keep = shared_from_this();
    auto item = m_item;
    for (auto view = superview(); view; view = view->superview())
        if (auto catcher = std::dynamic_pointer_cast<ListCatcher>(view)) {
            catcher->close();
            break;
        }
    item->performAction();
    return true;
}

} // namespace

const ui::Action FormView::PopUpButton::didSelectAction{"didSelect:"};
const ui::Action FormView::PopUpButton::showMenuAction{"showMenu:"};

void FormView::PopUpButton::setPresenter(Presenter next) {
    presenter() = std::move(next);
}

std::shared_ptr<FormView::PopUpButton> FormView::PopUpButton::create() {
    auto button = std::make_shared<PopUpButton>();
    button->setFrame(corekit::defaultViewFrame());
    return button;
}

void FormView::PopUpButton::reloadMenu() {
    auto menu = ui::Menu::create();
    m_selectedItem.reset();
    auto addEntry = [&](std::int64_t value, const std::string& title, SelectEntryLook look) {
        if (value == Option::separatorValue || title == "-") {
            menu->addItem(ui::MenuItem::separatorItem());
            return;
        }
        auto item = ui::MenuItem::create(title, didSelectAction);
        item->setTarget(std::static_pointer_cast<ui::Responder>(shared_from_this()));
        item->setTag(static_cast<int>(value));
        item->setRepresentedObject(std::make_shared<SelectEntryLook>(std::move(look)));
        item->setChecked(value == selectedValue);
        if (value == selectedValue)
            m_selectedItem = item;
        menu->addItem(item);
    };
    if (!optionsArray.empty()) {
        for (const auto& option : optionsArray)
            addEntry(option.value, option.value == Option::separatorValue ? "-" : option.title,
                     SelectEntryLook{option.fontName, option.image ? option.image() : nullptr});
    } else {
        for (const auto& [value, title] : options) // a map lists its keys ascending
            addEntry(value, title, SelectEntryLook{});
    }
    if (m_menu)
        m_menu->setDelegate(nullptr);
    menu->setDelegate(this);
    m_menu = std::move(menu);
}

void FormView::PopUpButton::menuNeedsUpdate(ui::Menu& menu) {
    const auto current = m_selectedItem.lock();
    for (const auto& item : menu.items())
        item->setChecked(item == current);
}

void FormView::PopUpButton::didSelect(ui::MenuItem& item) {
    selectedValue = item.tag();
    if (auto row = std::dynamic_pointer_cast<SelectCell>(superview()))
        row->selectWithValue(selectedValue);
    if (m_menu)
        for (const auto& entry : m_menu->items())
            if (entry.get() == &item)
                m_selectedItem = entry;
}

std::optional<double> FormView::PopUpButton::entryHeight() const {
    const auto row = superview();
    if (!row)
        return std::nullopt;
    return row->frame().height() - 5;
}

bool FormView::PopUpButton::showMenu() {
    if (!isEnabled() || !m_menu)
        return false;
    menuNeedsUpdate(*m_menu);
    if (presenter())
        return presenter()(*this, m_menu);
    const auto host = window();
    const auto height = entryHeight();
    if (!host || !host->contentView() || !height)
        return false;
    const auto& content = host->contentView();
    const ui::Rect row = superview()->convertRectToView(superview()->bounds(), content.get());
    auto catcher = std::make_shared<ListCatcher>(content->bounds());
    content->addSubview(catcher);
    catcher->list = std::make_shared<OptionsList>(
        listFrame(row, OptionsList::heightFor(*m_menu, *height), content->bounds()), m_menu, *height);
    catcher->list->makeEntries();
    catcher->addSubview(catcher->list);
    catcher->list->highlighted = m_selectedItem.lock();
    catcher->list->revealHighlight();
    catcher->previousResponder = host->firstResponder();
    host->makeFirstResponder(catcher);
    m_openList = catcher->list;
    return true;
}

ui::Rect FormView::PopUpButton::listFrame(ui::Rect row, double height, ui::Rect area) {
    // A long list (fonts, gesture actions) on a low row would otherwise run past the window's bottom edge; one
    // taller than the window is cut to it and scrolls.
    const double shown = std::min(height, area.height());
    const double y = std::max(area.minY(), std::min(row.maxY(), area.maxY() - shown));
    return ui::Rect(row.minX(), y, row.width(), shown);
}

std::string FormView::PopUpButton::accessibilityDescription() const {
    if (optionsArray.empty()) {
        const auto found = options.find(selectedValue);
        return found == options.end() ? std::string() : found->second;
    }
    for (const auto& option : optionsArray)
        if (option.value == selectedValue)
            return option.title;
    return {};
}

unsigned FormView::PopUpButton::accessibilityStates() const {
    return CoreButton::accessibilityStates() |
           (openList() ? ui::AccessibilityState::expanded : ui::AccessibilityState::collapsed);
}

bool FormView::PopUpButton::accessibilityPerformPress() {
    return showMenu();
}

void FormView::PopUpButton::keyDown(const ui::Event& event) {
    constexpr std::uint64_t kCommandKeys =
        ui::modifierFlags::shift | ui::modifierFlags::control | ui::modifierFlags::option | ui::modifierFlags::command;
    const bool opens = event.keyCode == ui::keyCode::space || event.keyCode == ui::keyCode::returnKey ||
                       event.charactersIgnoringModifiers == U" " || event.charactersIgnoringModifiers == U"\r";
    if (opens && (event.modifierFlags & kCommandKeys) == 0 && isEnabled())
        showMenu();
    else
        CoreButton::keyDown(event);
}

std::shared_ptr<ui::View> FormView::PopUpButton::openList() const {
    auto list = m_openList.lock();
    const auto catcher = list ? list->superview() : nullptr;
    return catcher && catcher->superview() ? list : nullptr; // a closed list may still be held elsewhere
}

bool FormView::PopUpButton::performAction(ui::Action action, ui::Responder* sender) {
    if (action == didSelectAction) {
        if (auto* item = dynamic_cast<ui::MenuItem*>(sender))
            didSelect(*item);
        return true;
    }
    if (action == showMenuAction) {
        showMenu();
        return true;
    }
    return CoreButton::performAction(action, sender);
}

void FormView::PopUpButton::faceDidChange() {
    CoreButton::faceDidChange();
    setNeedsDisplay();
    if (!optionsArray.empty())
        reloadMenu(); // option images follow the face
}

void FormView::PopUpButton::updateTrackingAreas() {
    CoreButton::updateTrackingAreas();
    m_hover.updateTrackingAreas(*this, *this);
}

void FormView::PopUpButton::mouseEntered(const ui::Event& /*event*/) {
    if (auto row = std::dynamic_pointer_cast<FormView::Cell>(superview()))
        RowHover::mouseEntered(*row, *this);
    else
        RowHover::mouseExited(*this);
}

void FormView::PopUpButton::mouseExited(const ui::Event& /*event*/) {
    RowHover::mouseExited(*this);
}

FormView::SelectCell::SelectCell(Size size, std::string key, std::optional<std::string> title, Options options,
                                 std::int64_t value, ChangeHandler changeHandler)
    : ValueCell(size, std::move(key), title, FormValue(value)),
      m_valueView(corekit::CoreLabel::create(corekit::defaultViewFrame())),
      m_decorationView(std::make_shared<DecorationView>(corekit::defaultViewFrame())), m_popup(PopUpButton::create()),
      m_initialOptions(std::move(options)), m_initialValue(value), m_changeHandler(std::move(changeHandler)) {
    // The pop-up over the row is what a screen reader presses: named by the row's title, drawn beside it.
    m_popup->setAccessibilityName(title.value_or(std::string()));
    m_popup->setAccessibilityLabelView(labelView());
    m_valueView->setReadByControl(true); // the pop-up's description
}

void FormView::SelectCell::finishInit() {
    ValueCell::finishInit();
    addSubview(m_valueView);
    m_popup->setFrame(bounds());
    m_popup->setAutoresizingMask(ui::View::Autoresizing::widthSizable);
    addSubview(m_popup);
    m_popup->selectedValue = m_initialValue;
    if (auto* map = std::get_if<std::map<std::int64_t, std::string>>(&m_initialOptions))
        m_popup->options = std::move(*map);
    else
        m_popup->optionsArray = std::move(std::get<std::vector<Option>>(m_initialOptions));
    m_popup->reloadMenu();
    m_popup->addTarget(m_popup, PopUpButton::showMenuAction, corekit::CoreControl::Event::touchDown);
    m_valueView->setText(title(m_initialValue));
    m_valueView->setTextAlignment(corekit::TextAlignment::right);
    m_decorationView->setOpaque(false);
    addSubview(m_decorationView);
    faceDidChange();
    layoutRow();
}

std::optional<std::string> FormView::SelectCell::title(std::int64_t forValue) const {
    if (m_popup->optionsArray.empty()) {
        const auto found = m_popup->options.find(forValue);
        return found == m_popup->options.end() ? std::nullopt : std::optional(found->second);
    }
    for (const auto& option : m_popup->optionsArray)
        if (option.value == forValue)
            return option.title;
    return std::nullopt;
}

void FormView::SelectCell::setSelectedValue(std::int64_t value) {
    m_popup->selectedValue = value;
    m_valueView->setText(title(value));
    faceDidChange();
    m_popup->reloadMenu();
}

void FormView::SelectCell::selectWithValue(std::int64_t value) {
    m_valueView->setText(title(value));
    reportChange();
    faceDidChange();
    fitHeightToValue();
}

void FormView::SelectCell::invokeChangeHandler() {
    if (m_changeHandler)
        m_changeHandler(*this);
}

void FormView::SelectCell::applyValueFont(const std::optional<std::string>& fontName) {
    m_valueView->setFont(fontName ? familyAtSizeOf(*m_valueView, *fontName) : nullptr);
}

void FormView::SelectCell::setValueText(const std::string& text, const std::optional<std::string>& fontName) {
    applyValueFont(fontName);
    m_valueView->setText(text);
    fitHeightToValue();
}

void FormView::SelectCell::setEnabled(bool enabled) {
    m_popup->setEnabled(enabled); // a disabled pop-up opens no menu; the value text keeps its strength
    ValueCell::setEnabled(enabled);
}

void FormView::SelectCell::faceDidChange() {
    ValueCell::faceDidChange();
    if (!m_popup)
        return;
    std::optional<std::string> fontName;
    for (const auto& option : m_popup->optionsArray)
        if (option.value == m_popup->selectedValue) {
            fontName = option.fontName;
            break;
        }
    applyValueFont(fontName);
    m_valueView->setTextColor(face()->cell.text.normal);
    m_popup->setBackgroundColor(face()->form.cell.overlayActive, corekit::CoreControl::State::highlighted);
    m_popup->setNeedsDisplay();
}

void FormView::SelectCell::layoutRow() {
    ValueCell::layoutRow();
    if (m_popup)
        m_popup->setFrame(bounds());
}

namespace {

// A long value starts this far clear of the title, and leaves this much room for the chevron after it.
constexpr double kValueTitleGap = 12;
constexpr double kValueChevronRoom = 15;
// Narrower than this, a value is cut rather than broken into a column of words.
constexpr double kNarrowestWrappedValue = 60;

} // namespace

double FormView::SelectCell::valueRoom(double width) const {
    return width - 2 * contentInset() - labelInsetLeft - imageSize().width - labelWidth() - kValueTitleGap -
           kValueChevronRoom;
}

std::optional<double> FormView::SelectCell::wrappedValueHeight(double width) const {
    const auto& text = m_valueView->text();
    const double room = valueRoom(width);
    if (!text || text->empty() || room < kNarrowestWrappedValue || m_valueView->textWidth() <= room)
        return std::nullopt;
    return corekit::String::height(*text, *m_valueView->effectiveFont(), room);
}

double FormView::SelectCell::height(std::optional<double> width) const {
    const double base = ValueCell::height(width);
    const auto wrapped = wrappedValueHeight(width.value_or(frame().width()));
    if (!wrapped)
        return base;
    // The lines keep the margins a single line has above and below it.
    return std::max(base, std::ceil(*wrapped + base - m_valueView->effectiveFont()->lineHeight()));
}

void FormView::SelectCell::fitHeightToValue() {
    if (height() == frame().height() && wrappedValueHeight(frame().width()).has_value() == m_valueView->isMultiLine())
        return;
    auto form = std::dynamic_pointer_cast<FormView>(corekit::enclosingView<corekit::tables::CoreScrollView>(*this));
    if (form)
        form->layoutCells();
    else
        setFrameSize(ui::Size(frame().width(), height()));
    layoutRow();
}

void FormView::SelectCell::layoutContent() {
    ValueCell::layoutContent();
    if (!m_decorationView)
        return;
    ui::Rect valueFrame = m_valueView->frame();
    // A long value starts clear of the title, which stands right of its inset and image.
    const double start = labelView()->frame().maxX() + kValueTitleGap;
    if (valueFrame.minX() < start) {
        valueFrame.size.width -= start - valueFrame.minX();
        valueFrame.origin.x = start;
    }
    valueFrame.size.width -= kValueChevronRoom;
    // One that does not fit wraps over the lines the row grows for, centred in it as one line is: placed by the
    // height the row takes, which the form may give it only after this layout.
    const ui::Rect b = bounds();
    const auto wrapped = wrappedValueHeight(b.width());
    m_valueView->setMultiLine(wrapped.has_value());
    if (wrapped) {
        const double rowHeight = std::max(b.height(), height(b.width()));
        const double scale = screenScale();
        const double top = std::round(std::max(0.0, (rowHeight - *wrapped) / 2) * scale) / scale;
        valueFrame.origin.y = b.minY() + top;
        valueFrame.size.height = rowHeight - top;
    }
    m_valueView->setFrame(valueFrame);
    m_decorationView->setFrame(ui::Rect(valueFrame.maxX() + 5, b.minY(), 10, b.height()));
    m_decorationView->setNeedsDisplay();
}

} // namespace tarvel::forms
