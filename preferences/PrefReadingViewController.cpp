/*
 * Fills the article reading pane and keeps its rows and the stored article settings in step. Each
 * row starts from the stored value, and its handler writes the new value and then posts notices,
 * without calling the article view itself. Select rows use indices into the font list and sliders
 * use positions in a value list, so both are translated on the way in and out. Choosing a custom
 * font takes a detour through a chooser that reports the family back later. Resetting clears the
 * settings first and then moves each row to match, finding most rows by key.
 */
#include "preferences/PrefReadingViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtk/gtk.h>

#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "corekit/forms/FormView_TextTraitsCell.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"
#include "preferences/PrefAppearanceViewController.h"
#include "store/Settings.h"

namespace tarvel::prefs {
namespace {

using forms::FormValue;
using forms::FormView;
using Option = FormView::SelectCell::Option;
using Key = Settings::Key;
using Traits = corekit::String::Traits;

// One chooser for all panes, held in a function-local static. It starts empty, and empty means
// GTK's dialog is used.
PrefReadingViewController::FontChooser& fontChooser() {
    static PrefReadingViewController::FontChooser chooser;
    return chooser;
}

platform::UserDefaults& settings() {
    return *platform::UserDefaults::standard();
}

std::string_view raw(Key key) {
    return Settings::rawValue(key);
}

std::string tr(std::string_view text) {
    return platform::localizedString(text);
}

// Every article setting is announced with the group's notice too, so the article view renders once per change.
void storeArticle(Key key, platform::PropertyValue value) {
    // Stored before either notice goes out, so a reader woken by them sees the new value.
    settings().set(std::move(value), raw(key));
    Settings::postDidChange(key);
    Settings::postDidChange(Key::anyArticleSetting);
}

// The default article size follows the platform's "title3" font rather than a fixed number.
double defaultArticleSize() {
    return corekit::fonts::preferredFont("title3")->pointSize();
}

// In the unit of the stored max-width setting. It is the middle of the slider's 20 to 50 range,
// and the labels count from it.
constexpr std::int64_t kMaxWidthDefault = 35;

// The sizes are held as doubles because the slider's handler and its labels read them with
// std::get<double>. Position 0 is size 9 and position 31 is size 40.
std::vector<FormValue> sizeValues() {
    std::vector<FormValue> values;
    for (int size = 9; size <= 40; ++size)
        values.emplace_back(static_cast<double>(size));
    return values;
}

// Tenths from `from` to `to`, each rounded to one decimal so stored values compare equal.
std::vector<FormValue> tenths(int from, int to) {
    std::vector<FormValue> values;
    for (int tenth = from; tenth <= to; ++tenth)
        values.emplace_back(tenth / 10.0);
    return values;
}

// Every value must be a double, since std::get throws for any other type. `format` must take
// exactly one double; snprintf cuts text longer than 15 characters.
std::vector<std::string> labelsOf(const std::vector<FormValue>& values, const char* format) {
    std::vector<std::string> labels;
    for (const auto& value : values) {
        char text[16];
        std::snprintf(text, sizeof text, format, std::get<double>(value));
        labels.emplace_back(text);
    }
    return labels;
}

// The knob's position of the value, the first when it is not among the values.
double positionOf(const FormView::SliderCell& cell, const FormValue& value) {
    const auto& values = cell.values();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Two doubles match within a tiny tolerance, so a rounding difference does not lose the
        // position. Anything else must be equal in type as well as value: an integer 35 does not
        // match a double 35.0.
        const bool same = std::holds_alternative<double>(values[i]) && std::holds_alternative<double>(value)
                              ? std::abs(std::get<double>(values[i]) - std::get<double>(value)) < 1e-9
                              : values[i] == value;
        if (same)
            return static_cast<double>(i);
    }
    return 0;
}

// The knob takes a position, not the value itself: on the spacing slider, which starts at 1.2, the
// value 1.5 is position 3.
void moveKnob(FormView::SliderCell& cell, const FormValue& value) {
    cell.slider()->setDoubleValue(positionOf(cell, value));
}

std::optional<FormValue> sliderValue(FormView::SliderCell& cell) {
    return cell.value();
}

// Gives the first row with the key, or null when there is none or it is not of type T. Callers
// test for null before touching the row.
template <typename T> std::shared_ptr<T> rowOf(forms::FormViewController& form, std::string_view key) {
    for (const auto& cell : form.formView()->cells())
        if (cell->key() == key)
            return std::dynamic_pointer_cast<T>(cell);
    return nullptr;
}

// GTK's font chooser at family level over the pane's window; the chosen family goes to the pane.
void runGtkFontChooser(PrefReadingViewController& pane, std::function<void(std::string)> chosen) {
    // Stays null when the pane is not loaded, is in no window or its window has no GTK host; the
    // dialog then opens without a parent.
    GtkWindow* parent = nullptr;
    if (pane.isViewLoaded())
        if (const auto window = pane.view()->window())
            if (auto* host = ui::WindowHost::find(*window))
                parent = host->gtkWindow();
    // The font chooser dialog is deprecated in newer GTK 4 releases; the macros silence the
    // compiler's warnings for these calls only.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog = gtk_font_chooser_dialog_new(tr("Font").c_str(), parent);
    gtk_font_chooser_set_level(GTK_FONT_CHOOSER(dialog), GTK_FONT_CHOOSER_LEVEL_FAMILY);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The dialog outlives this function, so the callback moves to the heap. The signal's closure
    // owns it and the notify function passed below deletes it when the closure goes away, whether
    // or not a font was chosen.
    auto* handler = new std::function<void(std::string)>(std::move(chosen));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer data) {
            auto& done = *static_cast<std::function<void(std::string)>*>(data);
            // Any response other than OK, such as cancelling or closing, leaves the callback
            // uncalled. The dialog is destroyed either way.
            if (response == GTK_RESPONSE_OK)
                if (PangoFontFamily* family = gtk_font_chooser_get_font_family(GTK_FONT_CHOOSER(shown)))
                    done(pango_font_family_get_name(family));
            gtk_window_destroy(GTK_WINDOW(shown));
        }),
        handler, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(std::string)>*>(data); },
        GConnectFlags(0));
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace

// Applies to every pane from the next custom font request on. Passing an empty function brings
// GTK's dialog back.
void PrefReadingViewController::setFontChooser(FontChooser chooser) {
    fontChooser() = std::move(chooser);
}

const std::vector<PrefReadingViewController::FontEntry>& PrefReadingViewController::fontEntries() {
    // Built on the first call and kept. The font row stores positions in this list as its option
    // values, so the order must not change while a pane is open; titles and installed families are
    // those of the first call.
    static const std::vector<FontEntry> entries = [] {
        // The article view's engine knows no "ui-*" generics: the system designs become the generics it has, and
        // the rounded one an installed rounded family.
        const auto rounded = ui::Font::system(13, ui::FontWeight::regular, ui::Font::Design::rounded)->familyName();
        std::vector<FontEntry> list = {{tr("Default"), "Default"},
                                       {tr("System Sans"), "system-ui"},
                                       {tr("System Rounded"), rounded.empty() ? "sans-serif" : rounded},
                                       {tr("System Serif"), "serif"}};
        // The named families are offered only when installed, so they start at index 4 and their
        // count differs between machines.
        const auto& installed = ui::Font::installedFamilies();
        for (const char* family :
             {"Athelas", "Charter", "Georgia", "Helvetica Neue", "Iowan", "Palatino", "Seravek", "Times New Roman"})
            if (std::find(installed.begin(), installed.end(), family) != installed.end())
                list.push_back({family, family});
        return list;
    }();
    return entries;
}

PrefReadingViewController::PrefReadingViewController(bool compactLayout)
    : PrefPaneViewController("reading", platform::localizable("Reading"), compactLayout) {
}

void PrefReadingViewController::addRows() {
    const bool compact = compactLayout();
    // Weak for the handlers below, since the rows belong to the pane's own form.
    std::weak_ptr<PrefReadingViewController> weak =
        std::static_pointer_cast<PrefReadingViewController>(shared_from_this());
    if (compact)
        addThemeRows(*this);

    addHeader("toolbar-header", tr("Toolbars"));
    // The bars follow their own key alone: no re-rendering of the article.
    addToggle("autohide-toolbars", tr("Auto hide/show bars"), settings().boolValue(raw(Key::articleAutohideToolbars)),
              [](FormView::ToggleCell& cell) {
                  settings().set(cell.toggle()->isOn(), raw(Key::articleAutohideToolbars));
                  Settings::postDidChange(Key::articleAutohideToolbars);
              });

    addHeader("color", tr("Color"));
    addToggle("color-link", tr("Colored links"), settings().boolValue(raw(Key::articleUsesColor)),
              [](FormView::ToggleCell& cell) { storeArticle(Key::articleUsesColor, cell.toggle()->isOn()); });
    addToggle("increase-contrast", tr("Increase contrast"), settings().boolValue(raw(Key::articleIncreaseContrast)),
              [](FormView::ToggleCell& cell) { storeArticle(Key::articleIncreaseContrast, cell.toggle()->isOn()); });

    addHeader("text-header", tr("Text"));
    const auto& fonts = fontEntries();
    std::vector<Option> options;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        // An option's value is its index in the font list; separators take none. Each entry except
        // "Default" also passes its family as the option's font.
        options.push_back({static_cast<std::int64_t>(i), fonts[i].title, nullptr,
                           i == 0 ? std::nullopt : std::optional<std::string>(fonts[i].family)});
        if (i == 0 || i == 3)
            options.push_back(Option::separator());
    }
    // The custom option takes the first index after the list: with three optional families
    // installed the entries are 0 to 6 and custom is 7.
    const auto customValue = static_cast<std::int64_t>(fonts.size());
    options.push_back(Option::separator());
    options.push_back({customValue, tr(kCustomFont), nullptr, std::nullopt});
    // A missing setting reads as "Default", which matches entry 0. A stored family that matches no
    // entry leaves fontValue at the custom option.
    const std::string stored = settings().string(raw(Key::articleFont)).value_or("Default");
    std::int64_t fontValue = customValue;
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].family == stored)
            fontValue = static_cast<std::int64_t>(i);
    m_fontSelectorCell =
        addSelect("font", tr("Font"), std::move(options), fontValue, [weak, customValue](FormView::SelectCell& cell) {
            const auto value = cell.selectedValue();
            // Nothing is stored yet: the setting changes only once a family comes back from the
            // chooser, so cancelling keeps the old font.
            if (value == customValue) {
                if (auto pane = weak.lock())
                    pane->chooseCustomFont();
                return;
            }
            const auto& list = fontEntries();
            if (value >= 0 && static_cast<std::size_t>(value) < list.size())
                storeArticle(Key::articleFont, list[static_cast<std::size_t>(value)].family);
        });
    // Only a stored family outside the list needs this, because the option's own title does not
    // name it. The block copies `stored` and checks that the pane still exists.
    if (fontValue == customValue)
        // After the rows are laid out: the row shows the stored family in its own face.
        platform::MainQueue::async([weak, stored] {
            if (auto pane = weak.lock(); pane && pane->m_fontSelectorCell)
                pane->m_fontSelectorCell->setValueText(stored, stored);
        });

    // A switch that was never stored counts as on.
    const bool usesDefault = !Settings::hasValue(Key::articleUsesDefaultFontSize) ||
                             settings().boolValue(raw(Key::articleUsesDefaultFontSize));
    addToggle("use-default-font", tr("Use default font size"), usesDefault, [weak](FormView::ToggleCell& cell) {
        if (auto pane = weak.lock())
            pane->useDefaultFontSizeDidChange(cell.toggle()->isOn());
    });
    const auto sizes = sizeValues();
    std::vector<std::string> sizeLabels;
    for (const auto& size : sizes)
        sizeLabels.push_back(std::to_string(static_cast<int>(std::get<double>(size))));
    auto size = addSlider("font-size", compact ? tr("Text size") : tr("Size"), sizes, sizeLabels,
                          FormValue(Settings::articleFontSize(defaultArticleSize())), [](FormView::SliderCell& cell) {
                              if (const auto value = sliderValue(cell))
                                  storeArticle(Key::articleFontSize, std::get<double>(*value));
                          });
    size->slider()->isContinuous = true;
    // The size can be moved only while the default size is switched off;
    // useDefaultFontSizeDidChange keeps this in step later.
    size->setEnabled(!usesDefault);

    // From 1.2 to 2.5 in 14 steps.
    const auto spacings = tenths(12, 25);
    auto spacing = addSlider("line-height", tr("Spacing"), spacings, labelsOf(spacings, "%0.1f"),
                             FormValue(Settings::articleLineHeight()), [](FormView::SliderCell& cell) {
                                 if (const auto value = sliderValue(cell))
                                     storeArticle(Key::articleLineHeight, std::get<double>(*value));
                             });
    spacing->slider()->isContinuous = true;

    std::vector<FormValue> widths;
    std::vector<std::string> widthLabels;
    // These values are 64-bit integers, unlike the other sliders' doubles, and the handler's
    // std::get relies on that. Labels show the distance from the default: 20 reads "-15", 35 shows
    // the symbol and 50 reads "15".
    for (std::int64_t width = 20; width <= 50; ++width) {
        widths.emplace_back(width);
        widthLabels.push_back(width == kMaxWidthDefault ? "\u2630" : std::to_string(width - kMaxWidthDefault));
    }
    // An unset width takes the default explicitly, so that the knob starts in the middle.
    const std::int64_t maxWidth =
        Settings::hasValue(Key::articleMaxWidth) ? settings().integer(raw(Key::articleMaxWidth)) : kMaxWidthDefault;
    auto width = addSlider("max-width", tr("Max. Width"), widths, widthLabels, FormValue(maxWidth),
                           [](FormView::SliderCell& cell) {
                               if (const auto value = sliderValue(cell))
                                   storeArticle(Key::articleMaxWidth, std::get<std::int64_t>(*value));
                           });
    width->slider()->isContinuous = true;

    addHeader("title-header", tr("Title"));
    addToggle("uses-system-font", tr("Use system font for title"),
              settings().boolValue(raw(Key::articleTitleUsesSystemFont)),
              [](FormView::ToggleCell& cell) { storeArticle(Key::articleTitleUsesSystemFont, cell.toggle()->isOn()); });
    // Multiples from 1.0 to 3.0 in 21 steps.
    const auto multiples = tenths(10, 30);
    auto titleSize =
        addSlider("title-size", compact ? tr("Title size") : tr("Size"), multiples, labelsOf(multiples, "%0.1f"),
                  FormValue(Settings::articleTitleFontSizeMultiple()), [](FormView::SliderCell& cell) {
                      if (const auto value = sliderValue(cell))
                          storeArticle(Key::articleTitleFontSizeMultiple, std::get<double>(*value));
                  });
    titleSize->slider()->isContinuous = true;
    // One row edits the title's alignment, capitals and weight together, so its handler has to
    // work out which of them changed.
    formView()->addCell(FormView::Cell::make<FormView::TextTraitsCell>(FormView::Cell::Size::regular, "title-traits",
                                                                       std::nullopt, Traits::stored(settings()),
                                                                       [weak](FormView::TextTraitsCell& cell) {
                                                                           if (auto pane = weak.lock())
                                                                               pane->titleTraitsDidChange(cell);
                                                                       }));
    // An empty header serves as a gap above the reset button.
    addHeader("s1", "");
    addButton("reset", tr("Reset to Defaults\u2026"), [weak](FormView::ButtonCell&) {
        if (auto pane = weak.lock())
            pane->resetToDefaults();
    });
}

// Hands the chooser a callback that may run much later or not at all. It holds the pane weakly, so
// a family chosen after the pane is gone is dropped.
void PrefReadingViewController::chooseCustomFont() {
    std::weak_ptr<PrefReadingViewController> weak =
        std::static_pointer_cast<PrefReadingViewController>(shared_from_this());
    auto chosen = [weak](std::string family) {
        if (auto pane = weak.lock())
            pane->fontFamilyChosen(family);
    };
    if (fontChooser())
        fontChooser()(*this, std::move(chosen));
    else
        runGtkFontChooser(*this, std::move(chosen));
}

// Ends the custom font path: an empty name changes nothing, while any other is stored and shown on
// the row in its own face.
void PrefReadingViewController::fontFamilyChosen(const std::string& family) {
    if (family.empty())
        return;
    storeArticle(Key::articleFont, family);
    if (m_fontSelectorCell)
        m_fontSelectorCell->setValueText(family, family);
}

// Stores the switch and then the default size, each with its own notices. The knob moves last
// because it reads the size back from the settings.
void PrefReadingViewController::useDefaultFontSizeDidChange(bool on) {
    const auto size = rowOf<FormView::SliderCell>(*this, "font-size");
    if (size)
        size->setEnabled(!on);
    storeArticle(Key::articleUsesDefaultFontSize, on);
    // Whichever way the switch moved, a custom size gives way to the default one.
    storeArticle(Key::articleFontSize, defaultArticleSize());
    if (size)
        moveKnob(*size, FormValue(Settings::articleFontSize(defaultArticleSize())));
}

// Compares each trait with its stored value and writes only those that differ, so changing one
// trait does not send notices for all three.
void PrefReadingViewController::titleTraitsDidChange(FormView::TextTraitsCell& cell) {
    const Traits traits = cell.traits();
    const auto alignment = static_cast<std::int64_t>(traits.alignment);
    if (settings().integer(raw(Key::articleTitleAlignment)) != alignment)
        storeArticle(Key::articleTitleAlignment, alignment);
    // Only uppercase counts as on; any other transform is stored as false.
    const bool uppercased = traits.transform == corekit::TextTransform::uppercase;
    if (settings().boolValue(raw(Key::articleTitleUppercased)) != uppercased)
        storeArticle(Key::articleTitleUppercased, uppercased);
    // A weight never stored counts as bold, so a title left bold writes nothing.
    const double storedWeight = Settings::hasValue(Key::articleTitleWeight)
                                    ? settings().doubleValue(raw(Key::articleTitleWeight))
                                    : ui::FontWeight::bold;
    if (storedWeight != traits.weight)
        storeArticle(Key::articleTitleWeight, traits.weight);
}

void PrefReadingViewController::resetToDefaults() {
    // Must come first, since several rows below are set from what the settings read afterwards.
    Settings::resetArticleSettings();
    // Every row as the settings now read, without running its handler.
    for (const auto* key : {"autohide-toolbars", "color-link", "increase-contrast", "uses-system-font"})
        if (const auto row = rowOf<FormView::ToggleCell>(*this, key))
            row->toggle()->setOn(false, false);
    // Overrides the off state the loop has just given this row, so it shows whatever value the
    // reset leaves in the settings.
    if (const auto row = rowOf<FormView::ToggleCell>(*this, "color-link"))
        row->toggle()->setOn(settings().boolValue(raw(Key::articleUsesColor)), false);
    if (m_fontSelectorCell) {
        // Value 0 is the "Default" entry. The text is set as well, because a custom family may
        // have replaced it along with its face.
        m_fontSelectorCell->setSelectedValue(0);
        m_fontSelectorCell->setValueText(fontEntries().front().title, std::nullopt);
    }
    if (const auto row = rowOf<FormView::ToggleCell>(*this, "use-default-font"))
        row->toggle()->setOn(true, false);
    // With the default size switched on again, the slider shows that size and is disabled, as when
    // the pane is built.
    if (const auto row = rowOf<FormView::SliderCell>(*this, "font-size")) {
        moveKnob(*row, FormValue(Settings::articleFontSize(defaultArticleSize())));
        row->setEnabled(false);
    }
    // Here 1.5 is position 3 of the spacings; below, 35 is position 15 of the widths and 2.0 is
    // position 10 of the title multiples. The three numbers are written out here, so they must
    // agree with the defaults the settings return after a reset.
    if (const auto row = rowOf<FormView::SliderCell>(*this, "line-height"))
        moveKnob(*row, FormValue(1.5));
    if (const auto row = rowOf<FormView::SliderCell>(*this, "max-width"))
        moveKnob(*row, FormValue(kMaxWidthDefault));
    if (const auto row = rowOf<FormView::SliderCell>(*this, "title-size"))
        moveKnob(*row, FormValue(2.0));
    // A default-constructed Traits stands for the reset title style.
    if (const auto row = rowOf<FormView::TextTraitsCell>(*this, "title-traits"))
        row->setTraits(Traits{});
}

} // namespace tarvel::prefs
