#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/navigation/TableColumn.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Image.h"

namespace tarvel::corekit {
class CoreButton;
}

// The what's-new screens shown after a first launch of this major version or an update: a large title, a few new
// features with an icon each, and a full-width button at the bottom. The accounts column decides which to show.
namespace tarvel::app::onboarding {

struct Item {
    std::string title;
    std::string text;
    ui::ImageRef image;
};

// The large title, wrapped over as many lines as it needs.
class TitleCell final : public corekit::tables::CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    static corekit::fonts::FontRef font();
    static constexpr ui::EdgeInsets kInsets{44, 20, 22, 20};

    bool wrapsTitle() const override { return true; }
    ui::EdgeInsets contentInsets() const override { return kInsets; }
    corekit::fonts::FontRef titleFont() const override { return font(); }
    double maxContentWidth() const override { return 320; }
};

// One feature: its icon, tinted with the accent colour, beside its title and text, both wrapping (a longer
// language's title takes a second line rather than losing its end). A row without a title keeps the title's line
// blank, so every row's text starts at the same depth.
class ItemCell final : public corekit::tables::CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    static corekit::fonts::FontRef boldFont();
    static corekit::fonts::FontRef regularFont();
    static constexpr ui::EdgeInsets kInsets{10, 20, 10, 20};
    static constexpr double kImageSide = 44;
    static constexpr double kImageSpacing = 8;

    bool wrapsTitle() const override;
    bool showsTextLines() const override { return true; }
    ui::EdgeInsets contentInsets() const override { return kInsets; }
    corekit::fonts::FontRef titleFont() const override { return boldFont(); }
    corekit::fonts::FontRef textFont() const override { return regularFont(); }
    ui::Size imageSize() const override { return image() ? ui::Size{kImageSide, kImageSide} : ui::Size{}; }
    double imageSpacing() const override { return kImageSpacing; }
    ui::Color imageColor() const override;
    double maxContentWidth() const override { return 320; }
    void drawImage(const ui::Image& image, std::optional<ui::Color> backgroundColor, ui::Rect rect) override;
    void drawImagePlaceholder(ui::Rect) override {}
};

// The screen: a title section and an item section, centred as a whole in the free height, with the continue
// button filling the toolbar. Its handler runs once when it is destroyed, that is once the screen is gone.
class WhatsNewController final : public lists::TableColumn {
public:
    static std::shared_ptr<WhatsNewController> create();
    ~WhatsNewController() override;

    std::string id() const override { return "users"; }
    double width() const override { return kFlexibleWidth; }
    void setWidth(double) override {}
    double minWidth() const override { return 200; }
    double maxWidth() const override { return kFlexibleWidth; }

    const std::string& largeTitle() const { return m_largeTitle; }
    void setLargeTitle(std::string title) { m_largeTitle = std::move(title); }
    const std::vector<Item>& items() const { return m_items; }
    void setItems(std::vector<Item> items) { m_items = std::move(items); }
    const std::string& buttonTitle() const { return m_buttonTitle; }
    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }
    const std::shared_ptr<corekit::CoreButton>& continueButton() const { return m_continueButton; }

    // Closes the panel the screen is in, else dismisses it from its presenter.
    void continueButtonAction();

    // A light face over a light background, a dark one otherwise, whatever face the screen sits in.
    std::shared_ptr<corekit::CoreFace> face() const override;
    void faceDidChange() override;
    void viewDidLoad() override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    // Return presses Continue, wherever the focus is on the card.
    bool insertNewline(ui::Responder* sender) override;

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override { return 2; }
    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<double> heightForRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(corekit::tables::CoreTableView& table,
                                                   std::int64_t section) override;
    std::optional<double> heightForFooterInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::optional<bool> shouldHighlightRowAt(corekit::tables::CoreTableView&, IndexPath) override { return false; }

    // The width the rows' texts are measured at.
    double availableWidth(corekit::tables::CoreTableView& table) const;
    double titleHeight(double width) const;
    double itemHeight(const Item& item, double width) const;

private:
    std::string m_largeTitle = platform::localizedString("What's New");
    std::vector<Item> m_items;
    std::string m_buttonTitle = platform::localizedString("Continue");
    std::function<void()> m_handler;
    std::shared_ptr<corekit::CoreButton> m_continueButton;
    mutable std::shared_ptr<corekit::CoreFace> m_lightFace, m_darkFace;
};

// Ready to present: a cancellable modal navigation of 480 × 640 points holding the screen of version 5, or of the
// 5.3 update. Once gone, either asks the accounts column to offer the account setup. Thread: main.
std::shared_ptr<corekit::nav::CoreNavigationViewController::ModalCancellablePushPop> whatsNewController();
std::shared_ptr<corekit::nav::CoreNavigationViewController::ModalCancellablePushPop> whatsNewUpdateController();

// The items of the two screens, in their order.
std::vector<Item> whatsNewItems();
std::vector<Item> whatsNewUpdateItems();

} // namespace tarvel::app::onboarding
