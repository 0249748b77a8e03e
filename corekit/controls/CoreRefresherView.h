#pragma once

#include <memory>
#include <optional>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/controls/CoreStatusView.h"

namespace tarvel::corekit {

class CoreRefresherItem;

// Asked by a refresher through its bar item. Thread: main.
class CoreBarItemRefresherDelegate {
public:
    virtual ~CoreBarItemRefresherDelegate() = default;
    virtual bool refresherShouldBegin(CoreRefresherItem& item) = 0;
    virtual void refresherDidTrigger(CoreRefresherItem& item) = 0;
};

// What a refresher view needs of the bar item that owns it: the item lives above the controls, so the view sees
// it only through this. Thread: main.
class CoreRefresherItem {
public:
    virtual ~CoreRefresherItem() = default;
    virtual std::shared_ptr<CoreBarItemRefresherDelegate> refresherDelegate() const = 0;
    virtual std::shared_ptr<CoreStatusView> refresherStatusView() const = 0;
    // The view's ready or refreshing state changed: the item redoes its status line.
    virtual void refresherStateDidChange() = 0;
};

// The plain pull-to-refresh indicator: a knob in the bar's icon colour that grows with the pull (progress 1 is the
// trigger), springs to full width with a tap once armed, starts the refresh on release and swings between the
// edges and the centre until the refresh ends. Its owner creates it, places the knob and passes every pull on.
// Thread: main.
class CoreRefresherView : public CoreKitView {
public:
    class Knob;
    static constexpr double knobWidth = 32.0;

    // A view of frame, its knob collapsed at the mid x, `knobHeight` high with round ends.
    static std::shared_ptr<CoreRefresherView> create(ui::Rect frame, double knobHeight = 4);
    explicit CoreRefresherView(ui::Rect frame);

    const std::shared_ptr<Knob>& knob() const { return m_knob; }
    std::shared_ptr<CoreRefresherItem> item() const { return m_item.lock(); }
    void setItem(std::weak_ptr<CoreRefresherItem> item) { m_item = std::move(item); }
    bool ready() const { return m_ready; }
    bool refreshing() const { return m_refreshing; }
    bool locked() const { return m_locked; }
    bool active() const { return m_active; }

    void faceDidChange() override;
    virtual void updateColors();
    virtual bool beginIfAllowed();
    virtual bool startRefreshing(bool notify);
    virtual void endRefreshing();
    void update(bool isTracking, double progress);

    void moveKnobToEdge(double direction);
    void moveKnobToCentre(double direction);

private:
    void setReady(bool ready); // then readyDidChange with the old value
    void readyDidChange(bool old);
    void setRefreshing(bool refreshing);
    void animateKnob(double halfWidth, double stiffness, double dampiness,
                     std::function<void(const std::shared_ptr<CoreRefresherView>&)> then = nullptr);
    void animateKnobFrame(double midX, double width, double stiffness, double dampiness,
                          std::function<void(const std::shared_ptr<CoreRefresherView>&)> then);

    std::shared_ptr<Knob> m_knob;
    std::weak_ptr<CoreRefresherItem> m_item;
    bool m_ready = false;
    bool m_refreshing = false;
    bool m_locked = false;
    bool m_active = false;
};

// The drawn bar: only its horizontal extent and alpha change.
class CoreRefresherView::Knob final : public CoreLayer {};

} // namespace tarvel::corekit
