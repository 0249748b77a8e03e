#pragma once

#include <memory>
#include <string>

#include "corekit/controls/TarvelIconView.h"
#include "corekit/navigation/CoreBarItem_ClassicExtendedView.h"

namespace tarvel::corekit::nav {

// The application's icon cube over the title of the account list, covering the whole bar. Without a title the
// cube sits lower, in the label's place; pulling the list turns it down over the first 100 points. Thread: main.
class TarvelIconBarItem final : public CoreBarItem::ClassicExtendedView<TarvelIconView> {
public:
    static constexpr double kUntitledDrop = 20;
    static constexpr double kOverscrollSpan = 100;

    static std::shared_ptr<TarvelIconBarItem> create(std::string identifier, double size = 48);
    TarvelIconBarItem(std::string identifier, double size);

    double size() const { return m_size; }
    bool coversWholeBar() const override { return true; }
    // After the title is set: lower the cube when it is blank.
    void updateIconOffset();

    void faceDidChange() override;
    void didOverscroll(double overscroll) override;
    std::shared_ptr<ui::View> makeExtendedView() override;

private:
    double m_size;
};

} // namespace tarvel::corekit::nav
