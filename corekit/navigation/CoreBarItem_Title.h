#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/animation/DisplayLink.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreTransformableLabel.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/TextAlignment.h"
#include "corekit/navigation/CoreBarItem_ClassicExtendedView.h"
#include "platform/foundation/NotificationCenter.h"

namespace tarvel::corekit::tables {
class CoreScrollView;
}

namespace tarvel::corekit::nav {

// What a title item asks its owner about pull-to-refresh. Thread: main.
class CoreBarItemTitleRefreshable {
public:
    virtual ~CoreBarItemTitleRefreshable() = default;
    virtual bool titleRefresherIsEnabled() = 0;
    // The user let go while the indicator was ready; true when a refresh started.
    virtual bool titleRefresherDidTrigger() = 0;
    // A view to turn instead of the indicator's own arrow (a shape button is turned, anything else left alone).
    virtual std::shared_ptr<ui::View> customViewForTitleRefresher() { return nullptr; }
};

// A controller's title: a regular title with an optional caption in the bar, and a large title with its caption in
// the header band the controller's scroll view reserves (its spacingTop, one of the header heights below). The
// owner sets the texts on labels() and lays out on every scroll. Thread: main.
class CoreBarItem::Title final : public CoreBarItem::ExtendedView {
public:
    enum class SizeMode { regular, regularWithCaption, compact, compactWithCaption };
    class Container;
    class Labels;
    class TransformableLabel;
    class RefresherView;

    static constexpr double kBarHeight = 52;

    static std::shared_ptr<Title> create(std::string identifier, SizeMode sizeMode);
    Title(std::string identifier, SizeMode sizeMode);

    // The large title's line plus two caption lines, three for the modes with a caption, in the present fonts.
    static double headerHeight(SizeMode sizeMode);
    static double regularHeaderHeightShort() { return headerHeight(SizeMode::regular); }
    static double regularHeaderHeight() { return headerHeight(SizeMode::regularWithCaption); }
    static double compactHeaderHeightShort() { return headerHeight(SizeMode::compact); }
    static double compactHeaderHeight() { return headerHeight(SizeMode::compactWithCaption); }

    std::weak_ptr<CoreBarItemTitleRefreshable> delegate; // only an item with a delegate drives the refresher

    const std::shared_ptr<Container>& container() const { return m_container; }
    const std::shared_ptr<Labels>& labels() const;
    // The bar view controller's report after placing a bar that holds the title.
    void setSurroundingItems(std::vector<std::shared_ptr<CoreBarItem>> left,
                             std::vector<std::shared_ptr<CoreBarItem>> right, double leftMargin);
    void faceDidChange();

    bool coversWholeBar() const override { return true; } // the labels keep clear of the other items themselves
    std::shared_ptr<ui::View> view() const override;
    void setView(std::shared_ptr<ui::View> view) override; // the container stays
    // The container's width less 96 under a large title, else the regular title's width.
    std::optional<double> contentWidth() const override;

private:
    std::shared_ptr<Container> m_container;
};

// The item's view; the labels always fill it.
class CoreBarItem::Title::Container final : public CoreKitView::Unhittable {
public:
    static std::shared_ptr<Container> create(ui::Rect frame, SizeMode sizeMode); // with the labels inside
    using Unhittable::Unhittable;
    std::shared_ptr<Title> item() const { return m_item.lock(); }
    const std::shared_ptr<Labels>& labels() const { return m_labels; }
    void setFrame(ui::Rect frame) override;

private:
    friend class Title;
    std::weak_ptr<Title> m_item;
    std::shared_ptr<Labels> m_labels;
};

// One line of the title in a holder that snaps its frame to the pixel grid and lets the morphs scale the label
// through its sublayer transform, about its top-left corner.
class CoreBarItem::Title::TransformableLabel final : public CoreTransformableLabel::LabelContainer {
public:
    static std::shared_ptr<TransformableLabel> create(ui::Rect frame = {});
    using LabelContainer::LabelContainer;
    const std::optional<std::string>& text() const { return label()->text(); }
    std::shared_ptr<const ui::Font> font() const { return label()->effectiveFont(); }
};

// The four lines and all layout state. Widths are measured when a text or a font changes, never in the layout pass.
class CoreBarItem::Title::Labels final : public CoreKitView::Unhittable {
public:
    static std::shared_ptr<Labels> create(SizeMode sizeMode, ui::Rect frame);
    Labels(SizeMode sizeMode, ui::Rect frame);

    const std::shared_ptr<TransformableLabel> large = TransformableLabel::create();
    const std::shared_ptr<TransformableLabel> regular = TransformableLabel::create();
    const std::shared_ptr<TransformableLabel> largeCaption = TransformableLabel::create();
    const std::shared_ptr<TransformableLabel> regularCaption = TransformableLabel::create();
    double largeTextWidth() const { return m_large.width; }
    double regularTextWidth() const { return m_regular.width; }
    double largeCaptionTextWidth() const { return m_largeCaption.width; }
    double regularCaptionTextWidth() const { return m_regularCaption.width; }
    bool largeTitleVisible = false;
    SizeMode sizeMode() const { return m_sizeMode; }
    TextAlignment alignment = TextAlignment::center;
    TextAlignment expandedAlignment = TextAlignment::left;
    bool autohidesSubtitle = false;
    double leftMargin = 0;
    std::vector<std::weak_ptr<CoreBarItem>> leftItems, rightItems;
    double previousHeight = 0;
    double currentVelocity = 0; // points per pass

    void setTitle(std::optional<std::string> title);
    // A caption of white space only counts as none; any other switches the regular title to 13 points.
    void setCaption(std::optional<std::string> caption);
    // Made inside the container on first use.
    const std::shared_ptr<RefresherView>& refresherView();
    const std::shared_ptr<RefresherView>& existingRefresherView() const { return m_refresherView; }

    void layoutLabels();
    double titleScale() const;
    double captionScale() const;
    void expandLargeTitle();
    void collapseLargeTitle();
    // The spring of both morphs: stiffer the faster the header changed.
    double morphStiffness() const;
    void updateRefresher(const tables::CoreScrollView& scrollView, double height, double restHeight);

    void fontsDidChange();
    void faceDidChange() override;
    void setFrame(ui::Rect frame) override;

private:
    // A label's last measured text and font, so an unchanged pair is not measured again.
    struct Measure {
        std::optional<std::string> text;
        std::shared_ptr<const ui::Font> font;
        double width = 0;
    };
    static void measure(const TransformableLabel& label, Measure& cache);
    void pickLargeFonts();
    // A large title wider than its room shrinks, down to half its size, rather than losing its end.
    void fitLargeTitle(double room);
    // The bar's caption (the sidebar's "Today, 4:04 AM" between its buttons) likewise, down to 9 points.
    void fitRegularCaption(double room);
    void switchTitles(bool expand);
    void morph(const std::shared_ptr<TransformableLabel>& holder, ui::Rect from, ui::Rect to, double sx, double sy);
    std::shared_ptr<Title> item() const;

    SizeMode m_sizeMode;
    Measure m_large, m_regular, m_largeCaption, m_regularCaption;
    std::shared_ptr<const ui::Font> m_largeFont; // the large title's size before any fitting
    std::shared_ptr<RefresherView> m_refresherView;
    platform::NotificationCenter::Observation m_fontObservation;
};

// The pull-to-refresh indicator at the bar's centre: a round backdrop with a sync arrow that turns with the pull,
// ready at 100 points, spinning one turn a second while the owner refreshes. One step per title layout pass; the
// spin has a display link of its own. Thread: main.
class CoreBarItem::Title::RefresherView final : public CoreKitView {
public:
    class Background;
    class ImageView;

    static constexpr double kReadyPull = 100;

    static std::shared_ptr<RefresherView> create(const std::shared_ptr<Container>& container);
    explicit RefresherView(ui::Rect frame);

    bool refreshing() const { return m_refreshing; }
    // Ending a refresh keeps only the fraction of a turn, so the wind-down turns forward to rest.
    void setRefreshing(bool refreshing);
    const std::shared_ptr<Background>& background() const { return m_background; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }
    bool ready() const { return m_ready; }
    bool active() const { return m_active; }
    const std::shared_ptr<anim::DisplayLink>& displayLink() const { return m_displayLink; }

    // tracking: the user's scroll gesture is under way; pull: how far the content is below its rest.
    void update(bool tracking, double pull);
    void faceDidChange() override;

private:
    std::shared_ptr<CoreBarItemTitleRefreshable> refreshDelegate() const;
    void adoptCustomView();
    void startSpin();
    void stopSpin();

    bool m_refreshing = false;
    std::shared_ptr<Background> m_background;
    std::shared_ptr<ImageView> m_imageView;
    std::weak_ptr<Container> m_container;
    bool m_ready = false;
    std::shared_ptr<anim::DisplayLink> m_displayLink;
    bool m_active = false;
    std::int64_t m_pose = 0; // the spinners' pose it last turned to (anim::SpinnerPose)
};

// While the owner supplies a view of its own the backdrop stays invisible and only keeps the alpha it would have.
class CoreBarItem::Title::RefresherView::Background final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    std::weak_ptr<ui::View> customView;
    double alpha() const override;
    void setAlpha(double alpha) override;
    bool usesViewAsBackingView() const override { return true; }

private:
    double m_dummy = 0;
};

// The sync arrow. Its alpha stands for the rotation in turns, so the toolkit's springs turn it.
class CoreBarItem::Title::RefresherView::ImageView final : public CoreKitView {
public:
    explicit ImageView(ui::Rect frame);
    std::weak_ptr<ui::View> customView;
    double rotation() const { return m_rotation; }
    double alpha() const override { return m_rotation; }
    void setAlpha(double alpha) override;
    bool usesViewAsBackingView() const override { return true; }
    void updateTransform();
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;
    void faceDidChange() override;

private:
    double m_rotation = 0;
};

} // namespace tarvel::corekit::nav
