#pragma once

#include <memory>

#include "corekit/base/CoreLayer.h"

namespace tarvel::corekit::tables {

// The backing layer of every scroll view. Nothing about it animates implicitly; each bounds change is passed to its
// scroll view's hook (scrollLayerBoundsDidChange), where the table view masks its rows. Thread: main.
class CoreScrollLayer final : public CoreLayer {
public:
    static std::shared_ptr<CoreScrollLayer> create();
    void setBounds(ui::Rect bounds) override;
};

} // namespace tarvel::corekit::tables
