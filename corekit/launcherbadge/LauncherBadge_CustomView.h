#pragma once

#include <cstdint>
#include <memory>

#include "corekit/launcherbadge/LauncherBadge.h"
#include "platform/ui/LauncherBadgeTile.h"
#include "platform/ui/View.h"

namespace tarvel::corekit {

// The launcher tile's content in the drawn mode: the application's icon ("AppIcon") over the whole bounds and,
// for a count of 1 or more, a light capsule in the top right corner holding the count, badge and digits casting one
// shadow. A one-digit count gives a round badge; wider counts grow it to the left. Thread: main.
class LauncherBadge::CustomView final : public ui::View, public ui::LauncherBadgeTile::CountedContent {
public:
    static std::shared_ptr<CustomView> create(ui::Rect frame);
    explicit CustomView(ui::Rect frame);

    std::int64_t count() const { return m_count; }
    void setCount(std::int64_t count) { m_count = count; } // shown at the tile's next display
    std::int64_t badgeCount() const override { return m_count; }

    // The capsule for the count in bounds of that size, before it grows by 2 on every side for its outline.
    static ui::Rect badgeRect(ui::Size size, std::int64_t count);

    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

private:
    std::int64_t m_count = 0;
};

} // namespace tarvel::corekit
