#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/controls/CoreStatusView.h"
#include "corekit/navigation/CoreBarItem.h"

namespace tarvel::corekit::tables {
class CoreScrollView;
}

namespace tarvel::corekit::nav {

// An item that grows with the bar when the list below it is pulled down. Thread: main.
class CoreBarItem::ExtendedView : public CoreBarItem::View {
public:
    using View::View;
    bool hasFlexibleHeight() const override { return true; }
    bool wantsAssociatedScrollView() const override { return true; }
};

// A centred label with a status line under it and a picture above, in a container that follows the top spacing
// of the list's scroll view: the picture fades in as the bar opens and moves with a damped pull. What does not
// depend on the picture's class; ClassicExtendedView<Picture> adds it. Thread: main.
class CoreBarItem::ClassicExtendedViewBase : public CoreBarItem::ExtendedView {
public:
    class ContainerView;

    static constexpr double kTitleViewDampConstant = 0.25;
    static constexpr double kExtendedViewDampConstant = 0.05;

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    // Copies the title to the label.
    void applyTitle();
    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text) { m_text = std::move(text); }
    // The raw pull beyond the list's top spacing, after every container layout.
    virtual void didOverscroll(double /*overscroll*/) {}
    // The label and status line in the bar's colours; subclasses colour their picture.
    virtual void faceDidChange();

    const std::shared_ptr<ContainerView>& container() const { return m_container; }
    void setContainer(std::shared_ptr<ContainerView> container);
    std::shared_ptr<CoreLabel> label() const;
    std::shared_ptr<CoreStatusView> status() const;
    std::shared_ptr<ui::View> pictureView() const;
    // The picture the container shows; none gives a plain one of the picture class, 100 points square.
    virtual std::shared_ptr<ui::View> makeExtendedView() { return nullptr; }

    // The view is the container; only a container of the same picture class replaces it.
    std::shared_ptr<ui::View> view() const override;
    void setView(std::shared_ptr<ui::View> view) override;
    std::shared_ptr<tables::CoreScrollView> associatedScrollView() const override;
    void setAssociatedScrollView(const std::shared_ptr<tables::CoreScrollView>& view) override;
    // The wider of the picture and the label's text as last drawn.
    std::optional<double> contentWidth() const override;

protected:
    explicit ClassicExtendedViewBase(std::string identifier);
    // The second step of creation, once the item can be held weakly: the container, then the title.
    void makeContainer();
    virtual std::shared_ptr<ui::View> makePlainPicture(ui::Rect frame) const = 0;
    virtual bool isPicture(const ui::View& view) const = 0;

private:
    std::optional<std::string> m_title;
    std::optional<std::string> m_text;
    std::shared_ptr<ContainerView> m_container;
};

// The item's view: lays the label, status line and picture out against the bar's height on every frame
// assignment, also an unchanged one, since the bar sets it on every layout pass.
class CoreBarItem::ClassicExtendedViewBase::ContainerView : public CoreKitView {
public:
    static constexpr double kBarHeight = 52;
    struct Inset {
        double leading = 0, trailing = 0;
    };

    static std::shared_ptr<ContainerView> create(const std::shared_ptr<ClassicExtendedViewBase>& item, ui::Rect frame,
                                                 double titleViewDampConstant, double extendedViewDampConstant);
    ContainerView(ui::Rect frame, double titleViewDampConstant, double extendedViewDampConstant);

    bool imageOnly = false; // the picture centred vertically, whatever the label does
    double extendedViewDampConstant;
    double titleViewDampConstant;
    bool hiddenWhenCollapsed = false; // the label and status line fade with the picture
    Inset labelInset;

    std::shared_ptr<ClassicExtendedViewBase> item() const { return m_item.lock(); }
    const std::shared_ptr<CoreLabel>& label() const { return m_label; }
    const std::shared_ptr<CoreStatusView>& status() const { return m_status; }
    const std::shared_ptr<ui::View>& extendedView() const { return m_extendedView; }
    std::shared_ptr<tables::CoreScrollView> associatedScrollView() const { return m_associatedScrollView.lock(); }
    void setAssociatedScrollView(const std::shared_ptr<tables::CoreScrollView>& view) { m_associatedScrollView = view; }

    void setFrame(ui::Rect frame) override;
    void layoutContents();

private:
    std::weak_ptr<ClassicExtendedViewBase> m_item;
    std::shared_ptr<CoreLabel> m_label;
    std::shared_ptr<CoreStatusView> m_status;
    std::shared_ptr<ui::View> m_extendedView;
    std::weak_ptr<tables::CoreScrollView> m_associatedScrollView;
};

template <typename Picture> class CoreBarItem::ClassicExtendedView : public CoreBarItem::ClassicExtendedViewBase {
public:
    std::shared_ptr<Picture> extendedView() const { return std::static_pointer_cast<Picture>(pictureView()); }

protected:
    using ClassicExtendedViewBase::ClassicExtendedViewBase;
    std::shared_ptr<ui::View> makePlainPicture(ui::Rect frame) const override { return Picture::create(frame); }
    bool isPicture(const ui::View& view) const override { return dynamic_cast<const Picture*>(&view) != nullptr; }
};

} // namespace tarvel::corekit::nav
