#pragma once

#include <memory>
#include <string>

#include "corekit/base/CoreImageView.h"
#include "corekit/navigation/CoreBarItem_ClassicExtendedView.h"

namespace tarvel::corekit::nav {

// The image title: a picture of `size` points above the title, tinted in the bar's image colour unless
// imageTinting is off. Its users set the title and the image after creation. Thread: main.
class CoreBarItem::TitleView : public CoreBarItem::ClassicExtendedView<CoreImageView> {
public:
    static std::shared_ptr<TitleView> create(std::string identifier, double size = 44, bool imageTinting = true);
    TitleView(std::string identifier, double size, bool imageTinting);

    double size() const { return m_size; }
    bool imageTinting() const { return m_imageTinting; }
    void setImageTinting(bool tinting) { m_imageTinting = tinting; }

    void faceDidChange() override;
    std::shared_ptr<ui::View> makeExtendedView() override;

private:
    double m_size;
    bool m_imageTinting;
};

} // namespace tarvel::corekit::nav
