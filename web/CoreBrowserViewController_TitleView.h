#pragma once

#include <memory>
#include <string>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLabel.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel::web {

// The middle of the browser's bar: the page's title over its address, both on one line, centred. A page without a
// title yet shows the address alone on the title's line. Thread: main.
class CoreBrowserViewController::TitleView final : public corekit::CoreKitView {
public:
    static std::shared_ptr<TitleView> create();
    TitleView();

    // The page's title and address as they stand; empty texts show nothing.
    void setPage(const std::string& title, const std::string& address);
    const std::shared_ptr<corekit::CoreLabel>& titleLabel() const { return m_title; }
    const std::shared_ptr<corekit::CoreLabel>& addressLabel() const { return m_address; }

    void setFrame(ui::Rect frame) override;
    void faceDidChange() override;

private:
    void layoutLabels();

    std::shared_ptr<corekit::CoreLabel> m_title;
    std::shared_ptr<corekit::CoreLabel> m_address;
};

} // namespace tarvel::web
