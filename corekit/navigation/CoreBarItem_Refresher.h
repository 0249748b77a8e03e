#pragma once

#include <memory>
#include <string>

#include "corekit/controls/CoreCubeRefresherView.h"
#include "corekit/controls/CoreRefresherView.h"
#include "corekit/navigation/CoreBarItem_ClassicExtendedView.h"
#include "corekit/navigation/CoreBarItem_TitleView.h"

namespace tarvel::corekit::nav {

// The image title with the knob refresher in its status line: the list's pull drives the knob, and while the knob
// is ready or refreshing the caption is emptied and the title moves up by half a status line. Thread: main.
class CoreBarItem::Refresher final : public CoreBarItem::TitleView, public CoreRefresherItem {
public:
    static std::shared_ptr<Refresher> create(std::string identifier, double size = 44, bool imageTinting = true);
    Refresher(std::string identifier, double size, bool imageTinting);
    ~Refresher() override;

    const std::shared_ptr<CoreRefresherView>& refresherView() const { return m_refresherView; }
    std::weak_ptr<CoreBarItemRefresherDelegate> delegate;

    void didOverscroll(double overscroll) override;

    std::shared_ptr<CoreBarItemRefresherDelegate> refresherDelegate() const override { return delegate.lock(); }
    std::shared_ptr<CoreStatusView> refresherStatusView() const override { return status(); }
    void refresherStateDidChange() override;

private:
    void shiftTitle(bool up);

    std::shared_ptr<CoreRefresherView> m_refresherView;
};

// The cube refresher over the title: rolls with the list's pull and rolls back once a ready pull is let go.
// Thread: main.
class CoreBarItem::CubeRefresher final : public CoreBarItem::ClassicExtendedView<CoreCubeRefresherView> {
public:
    static std::shared_ptr<CubeRefresher> create(std::string identifier, double size = 44);
    CubeRefresher(std::string identifier, double size);

    double size() const { return m_size; } // the cube's edge before its margin

    std::shared_ptr<ui::View> makeExtendedView() override;
    void setAssociatedScrollView(const std::shared_ptr<tables::CoreScrollView>& view) override;
    void faceDidChange() override;
    void didOverscroll(double overscroll) override;

private:
    double m_size;
};

} // namespace tarvel::corekit::nav
