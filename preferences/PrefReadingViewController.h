#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Localization.h"
#include "preferences/PrefPaneViewController.h"

namespace tarvel::prefs {

// The Reading pane: whether the article bars hide, coloured links and contrast, the article font (a list, or any
// family from the font chooser), text size, spacing and width, and the title's font, size and traits, with a reset
// of all of it but the link colour. Every change is written at once and announced with "article.any" beside its
// own key, so the article view renders again. The compact layout (the sheet over the article view) starts with the
// theme rows. Thread: main.
class PrefReadingViewController final : public PrefPaneViewController {
public:
    // Asks the user for a font family and hands it over (never when the user cancels); the default is GTK's font
    // chooser at family level, over the pane's window.
    using FontChooser = std::function<void(PrefReadingViewController& pane, std::function<void(std::string)> chosen)>;
    static void setFontChooser(FontChooser chooser); // none: GTK's again

    static constexpr std::string_view kCustomFont = platform::localizable("Custom\u2026");

    // The font list: the stored name and the title of each entry, the system designs as the families the article
    // view's engine knows on this desktop, then the installed classic families.
    struct FontEntry {
        std::string title;
        std::string family;
    };
    static const std::vector<FontEntry>& fontEntries();

    explicit PrefReadingViewController(bool compactLayout = false);

    const std::shared_ptr<forms::FormView::SelectCell>& fontSelectorCell() const { return m_fontSelectorCell; }
    // A family chosen in the font chooser: stored by name and shown in its face.
    void fontFamilyChosen(const std::string& family);
    // Removes the article settings but the link colour, at once, and shows every row as they now read.
    void resetToDefaults();

protected:
    bool compactBar() const override { return true; }
    void addRows() override;

private:
    void titleTraitsDidChange(forms::FormView::TextTraitsCell& cell);
    void useDefaultFontSizeDidChange(bool on);
    void chooseCustomFont();

    std::shared_ptr<forms::FormView::SelectCell> m_fontSelectorCell;
};

} // namespace tarvel::prefs
