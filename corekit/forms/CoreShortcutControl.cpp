#include "corekit/forms/CoreShortcutControl.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/String.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/forms/CoreAlert.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace tarvel::forms {
namespace {

constexpr std::string_view kArrow = " \u2192 ";

std::function<std::shared_ptr<ui::Menu>()>& mainMenuLookup() { // main
    static std::function<std::shared_ptr<ui::Menu>()> lookup;
    return lookup;
}

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return lowered;
}

// Each "%@" of the template in turn takes the next value, literally: only the template is scanned, so a value that
// holds "%@" or "%d" (a menu or service title) comes out as it is.
std::string fillingPlaceholders(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string filled;
    auto value = values.begin();
    for (std::size_t at = 0; at < format.size();) {
        const auto found = format.find("%@", at);
        if (found == std::string_view::npos || value == values.end()) {
            filled += format.substr(at);
            break;
        }
        filled += format.substr(at, found - at);
        filled += *value++;
        at = found + 2;
    }
    return filled;
}

// The menu-bar titles down to the item, joined by arrows; the item's own title trimmed and cut at its first line.
std::string menuPath(const std::vector<const ui::MenuItem*>& parents, const ui::MenuItem& item) {
    std::string_view own = platform::TextScanner::trimmingWhitespace(item.title());
    own = own.substr(0, own.find_first_of("\r\n"));
    std::string path;
    for (const auto* parent : parents) {
        path += parent->title();
        path += kArrow;
    }
    path += own;
    return path;
}

struct Conflict {
    const ui::MenuItem* item = nullptr;
    std::vector<const ui::MenuItem*> parents;
};

// Depth first in item order; the last conflicting leaf wins.
void findConflict(const ui::Menu& menu, std::vector<const ui::MenuItem*>& parents, std::uint64_t flags,
                  const std::string& key, const corekit::CoreShortcut& own, Conflict& found) {
    for (const auto& item : menu.items()) {
        if (const auto& submenu = item->submenu()) {
            parents.push_back(item.get());
            findConflict(*submenu, parents, flags, key, own, found);
            parents.pop_back();
            continue;
        }
        if (item->isSeparatorItem() || item->keyEquivalent().empty())
            continue;
        if (item->keyEquivalentModifierMask() != flags || asciiLowercased(item->keyEquivalent()) != key)
            continue;
        const auto target = std::dynamic_pointer_cast<corekit::CoreShortcut>(item->target());
        if (target && target->identifier() == own.identifier())
            continue; // the item of this very shortcut
        found = Conflict{item.get(), parents};
    }
}

} // namespace

void CoreShortcutControl::setMainMenuLookup(std::function<std::shared_ptr<ui::Menu>()> lookup) {
    mainMenuLookup() = std::move(lookup);
}

std::shared_ptr<CoreShortcutControl> CoreShortcutControl::create(std::shared_ptr<corekit::CoreShortcut> shortcut) {
    return std::make_shared<CoreShortcutControl>(std::move(shortcut));
}

CoreShortcutControl::CoreShortcutControl(std::shared_ptr<corekit::CoreShortcut> shortcut)
    : CoreKitView(corekit::defaultViewFrame()), m_shortcut(std::move(shortcut)) {
    layer()->setContentsGravity(ui::ContentsGravity::resize);
    layer()->setNeedsDisplayOnBoundsChange(true);
}

std::string CoreShortcutControl::displayText() const {
    if (m_shortcut->keyEquivalent().empty())
        return platform::localizedString("No shortcut");
    return corekit::modifierSymbols(m_shortcut->modifierFlags()) + m_shortcut->keyEquivalent();
}

void CoreShortcutControl::beginEditing() {
    m_isEditing = true;
    if (auto w = window())
        w->makeFirstResponder(std::static_pointer_cast<ui::Responder>(shared_from_this()));
    if (auto d = liveDelegate())
        d->shortcutControlDidBeginEditing(*this);
    setNeedsDisplayInRect(bounds());
}

void CoreShortcutControl::resignFocus() {
    if (m_resigning)
        return; // the window is already taking the focus away
    if (auto w = window(); w && w->firstResponder().get() == this)
        w->makeFirstResponder(nullptr);
}

void CoreShortcutControl::endEditing() {
    m_isEditing = false;
    resignFocus();
    if (auto d = liveDelegate())
        d->shortcutControlDidEndEditing(*this);
    setNeedsDisplayInRect(bounds());
}

void CoreShortcutControl::clear() {
    store("", 0);
}

void CoreShortcutControl::store(std::string key, std::uint64_t flags) {
    m_shortcut->setKeyEquivalent(std::move(key));
    m_shortcut->setModifierFlags(flags);
    m_isEditing = false;
    if (auto w = window())
        w->makeFirstResponder(nullptr);
    if (auto d = liveDelegate())
        d->shortcutControlDidChange(*this);
    setNeedsDisplayInRect(bounds());
}

bool CoreShortcutControl::resignFirstResponder() {
    if (m_isEditing) {
        m_resigning = true;
        endEditing();
        m_resigning = false;
    }
    return true;
}

bool CoreShortcutControl::isUsed(std::uint64_t modifierFlags, std::string_view keyEquivalent) {
    const std::string key = asciiLowercased(keyEquivalent);
    std::string owner;
    if (auto menu = mainMenuLookup() ? mainMenuLookup()() : nullptr) {
        // Menus filled on demand (the share menu) get their items first.
        for (const auto& item : menu->items())
            if (const auto& submenu = item->submenu(); submenu && submenu->delegate())
                submenu->delegate()->menuNeedsUpdate(*submenu);
        Conflict found;
        std::vector<const ui::MenuItem*> parents;
        findConflict(*menu, parents, modifierFlags, key, *m_shortcut, found);
        if (found.item)
            owner = menuPath(found.parents, *found.item);
    }
    if (owner.empty())
        for (const auto& shared : corekit::CoreShortcut::sharingServiceShortcuts())
            if (shared->modifierFlags() == modifierFlags && shared->lowercasedKeyEquivalent() == key &&
                shared->identifier() != m_shortcut->identifier()) {
                owner = platform::localizedString("Share") + std::string(kArrow) + shared->title();
                break;
            }
    if (owner.empty())
        return false;

    const std::string combination = corekit::modifierSymbols(modifierFlags) + std::string(keyEquivalent);
    std::string message =
        fillingPlaceholders(platform::localizedString("The key combination \"%@\" can't be used!"), {combination});
    std::string info = fillingPlaceholders(
        platform::localizedString(
            "The key combination \"%@\" can't be used because it's already used by the menu item\n\n%@"),
        {combination, owner});
    // After the key event that asked.
    platform::MainQueue::async([message = std::move(message), info = std::move(info)]() mutable {
        CoreAlert::runModal(std::move(message), std::move(info), platform::localizedString("OK"), std::nullopt,
                            nullptr);
    });
    return true;
}

void CoreShortcutControl::beep(const ui::Event& event) {
    if (auto w = window())
        w->noResponderFor(event);
}

// What the text input system makes of the press: a printable key or an unbound combination is to be recorded;
// Return, Escape and Delete run their commands; every other bound key beeps.
void CoreShortcutControl::interpretKeyEvent(const ui::Event& event) {
    namespace key = ui::functionKey;
    if (event.modifierFlags & (ui::modifierFlags::command | ui::modifierFlags::control)) {
        m_ignoreEvent = false; // a chord no binding claims
        return;
    }
    const char32_t c = event.characters.empty() ? 0 : event.characters.front();
    switch (c) {
    case 0x1B:
        cancelOperation(this);
        return;
    case U'\r':
    case 0x03:
        insertNewline(this);
        return;
    case 0x7F:
        deleteBackward(this);
        return;
    case key::upArrow:
    case key::downArrow:
    case key::leftArrow:
    case key::rightArrow:
    case key::deleteForward:
    case key::home:
    case key::end:
    case key::pageUp:
    case key::pageDown:
    case U'\t':
    case 0x19: // Shift-Tab
        beep(event);
        return;
    default:
        break;
    }
    if (c >= 0x20)
        m_ignoreEvent = false; // printable text, or a function key without a binding
    else
        beep(event); // no characters (a dead key) or a control character: nothing to record
}

void CoreShortcutControl::keyDown(const ui::Event& event) {
    // Between recordings the control may still hold the focus (a window that queues its first responder keeps
    // it): its keys go on up the chain, so Escape and the window's commands act as anywhere else.
    if (!m_isEditing) {
        CoreKitView::keyDown(event);
        return;
    }
    m_ignoreEvent = true;
    interpretKeyEvent(event);
    const std::u32string& bare = event.charactersIgnoringModifiers;
    if (bare.size() == 1 && bare[0] >= U'0' && bare[0] <= U'9') {
        m_ignoreEvent = true;
        beep(event);
    }
    if (!m_isEditing || m_ignoreEvent)
        return;
    if (bare == U" ") {
        beep(event);
        return;
    }
    const std::uint64_t flags = event.modifierFlags & corekit::CoreShortcut::kModifierMask;
    const std::string key = corekit::keyEquivalentString(event.keyCode);
    if (key.empty()) {
        beep(event); // the layout names no key here: recording it would clear the shortcut
        return;
    }
    if (isUsed(flags, key)) {
        endEditing();
        return;
    }
    store(key, flags);
}

bool CoreShortcutControl::insertNewline(ui::Responder* /*sender*/) {
    if (!m_isEditing)
        return false;
    endEditing();
    return true;
}

bool CoreShortcutControl::cancelOperation(ui::Responder* /*sender*/) {
    if (!m_isEditing)
        return false;
    endEditing();
    return true;
}

bool CoreShortcutControl::deleteBackward(ui::Responder* /*sender*/) {
    if (!m_isEditing)
        return false;
    clear();
    return true;
}

void CoreShortcutControl::draw(ui::GraphicsContext& /*context*/, ui::Rect /*dirtyRect*/) {
    const bool hasKey = !m_shortcut->keyEquivalent().empty();
    const auto font = m_isEditing || hasKey ? corekit::fonts::bodyMedium() : corekit::fonts::preferredFont("body");
    const auto f = face();
    const ui::Color color = m_isEditing ? corekit::CoreButton::accentColor()
                            : hasKey    ? f->cell.title.normal
                                        : f->cell.text.normal;
    // Placed in the bounds: a partial redraw's rectangle would move the text.
    const ui::Rect line = corekit::stackedTextRect({font}, std::nullopt, bounds());
    corekit::String::draw(displayText(), line, *font, color, std::nullopt, std::nullopt,
                          corekit::TextAlignment::center);
}

} // namespace tarvel::forms
