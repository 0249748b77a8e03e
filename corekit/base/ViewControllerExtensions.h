#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/Roles.h"
#include "platform/ui/CoreTraitCollection.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit {

// The springs of presentations: ordinary ones, and those of an overlay attached to a sheet parent, which also hand
// it to translateContent.
inline constexpr double kPresentationStiffness = 500.0;
inline constexpr double kSheetPresentationStiffness = 500.0;

// The strip shown in the gap above content that translateContent moved down; it takes its face's background.
class TranslateBackgroundView final : public CoreBackgroundView {
public:
    static std::shared_ptr<TranslateBackgroundView> create(ui::Rect frame = {});
    using CoreBackgroundView::CoreBackgroundView;
    void faceDidChange() override;
};

// Moves a controller's content (and, for a controller with bars, its bar segments and their separators) down by
// y less the height of a bar, on springs of the given stiffness and damping ratio, with a strip of the face's
// background in the gap; at 52 or less everything springs back and a strip shown before fades out and goes. A
// negative y changes nothing. Thread: main.
void translateContent(ui::ViewController& controller, double y, double stiffness, double dampingRatio);

// The nearest controller up the parent chain that is the main window's root controller; the controller itself
// does not count.
std::shared_ptr<ui::ViewController> ancestorRootViewController(const ui::ViewController& controller);

// How bar items are found: the bar-item factory, asked never to create one, for an identifier in a bar controller.
// The navigation layer installs it; until then no controller has bar items.
using BarItemLookup = std::function<std::shared_ptr<roles::BarItem>(
    std::string_view identifier, const std::shared_ptr<ui::ViewController>& barController)>;
void setBarItemLookup(BarItemLookup lookup);

// The item a bar of the controller shows under the identifier: its navigation bar's first, else its toolbar's;
// none when no bar has shown one.
std::shared_ptr<roles::BarItem> barItem(const ui::ViewController& controller, std::string_view identifier);

// The trait collection of the window of the controller's view, else a new default one.
std::shared_ptr<ui::CoreTraitCollection> currentTraitCollection(ui::ViewController& controller);

// Tells the controller, then each of its children in order and recursively, that the traits changed from previous.
void propagateTraitCollectionChange(ui::ViewController& controller,
                                    const std::shared_ptr<ui::CoreTraitCollection>& previous);

} // namespace tarvel::corekit
