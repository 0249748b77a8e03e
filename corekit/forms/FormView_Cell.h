#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreImageView.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Roles.h"
#include "corekit/base/TextAlignment.h"
#include "corekit/forms/FormValue.h"
#include "corekit/forms/FormView.h"

namespace tarvel::forms {

// The base of every form row: its key, its size class and height rule, its background view (10 points taller than
// the row on each side, clipped by the row) and the optional leading image. Rows are made through make, which
// measures them with their own class's rule once they exist. Thread: main.
class FormView::Cell : public corekit::CoreKitView, public corekit::roles::FormCell {
public:
    // `regular` is the design's `default`, a keyword here.
    enum class Size { small, regular };

    // H = max(round(3 x the body point size), 40); a small row is round(0.75 x H).
    static double standardHeight();
    static double standardHeight(Size size);

    template <typename T, typename... Args> static std::shared_ptr<T> make(Args&&... args) {
        auto cell = std::make_shared<T>(std::forward<Args>(args)...);
        cell->finishInit();
        return cell;
    }
    Cell(Size size, std::string key);

    const std::string& key() const { return m_key; }
    Size size() const { return m_size; }
    const std::shared_ptr<corekit::CoreBackgroundView>& backgroundView() const { return m_backgroundView; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }
    const ui::ImageRef& image() const { return m_image; }
    void setImage(ui::ImageRef image);
    ui::Size imageSize() const { return m_imageSize; }
    void setImageSize(ui::Size size) { m_imageSize = size; }

    virtual bool relayoutsOnWidthChange() const { return false; }
    virtual double defaultHeight() const;
    virtual double height(std::optional<double> width = std::nullopt) const; // none: the current width
    virtual bool isGrouped() const { return true; }
    virtual std::shared_ptr<ui::View> controlView() const { return nullptr; }
    virtual void setImageViewVisible(bool visible);
    virtual void refresh();
    virtual void layoutRow() { layoutContent(); }
    virtual void layoutContent();

    // What the form controller collects and switches: value rows answer a value, value and button rows take part
    // in the busy state.
    virtual std::optional<FormValue> value() const { return std::nullopt; }
    virtual bool takesEnabledState() const { return false; }
    virtual void setRowEnabled(bool /*enabled*/) {}

    // 10 in a rounded form, 20 in a plain one, 0 outside any form.
    double contentInset() const;

    void setBackground(const std::any& background) override; // to the background view
    void layout() override;
    // Run once by make: adds the subviews and measures by the class's own rule.
    virtual void finishInit();

private:
    std::string m_key;
    Size m_size;
    std::shared_ptr<ImageView> m_imageView;
    ui::ImageRef m_image;
    ui::Size m_imageSize;
    std::shared_ptr<corekit::CoreBackgroundView> m_backgroundView;
};

// The leading image; clicks fall through to the row.
class FormView::ImageView final : public corekit::CoreImageView {
public:
    using CoreImageView::CoreImageView;
    std::shared_ptr<ui::View> hitTest(ui::Point /*point*/) override { return nullptr; }
};

// A header (capitals in caption1 medium, in the lower two thirds of the row), a label, or a wrapping paragraph in
// the footnote font measured at the row's width less its insets, at least 100.
class FormView::TextCell : public FormView::Cell {
public:
    struct TextInset {
        double top = 8, bottom = 8;
    };

    TextCell(Size size, std::string key, const std::string& text, corekit::TextAlignment alignment,
             std::optional<double> fixedHeight, bool isHeader, bool multiLine, corekit::fonts::FontRef font = nullptr);

    const std::shared_ptr<corekit::CoreLabel>& labelView() const { return m_labelView; }
    bool isHeader() const { return m_isHeader; }
    bool isMultiLine() const { return m_multiLine; }
    const std::optional<double>& fixedHeight() const { return m_fixedHeight; }
    bool useTitleColor = false;
    bool useButtonColor = false;
    TextInset textInset;

    bool relayoutsOnWidthChange() const override { return m_multiLine; }
    bool isGrouped() const override { return false; }
    std::shared_ptr<ui::View> controlView() const override { return m_labelView; }
    double height(std::optional<double> width = std::nullopt) const override;
    void refresh() override;
    void layoutContent() override;
    void faceDidChange() override;
    void finishInit() override;

private:
    corekit::fonts::FontRef chosenFont() const;

    std::shared_ptr<corekit::CoreLabel> m_labelView;
    corekit::fonts::FontRef m_font;
    std::optional<double> m_fixedHeight;
    bool m_multiLine;
    bool m_isHeader;
    std::string m_text;
    corekit::TextAlignment m_alignment;
};

// Empty room, of a fixed height or the standard one.
class FormView::SpaceCell : public FormView::Cell {
public:
    SpaceCell(std::string key, std::optional<double> spaceHeight);
    const std::optional<double>& spaceHeight() const { return m_spaceHeight; }
    bool isGrouped() const override { return false; }
    double height(std::optional<double> width = std::nullopt) const override;

private:
    std::optional<double> m_spaceHeight;
};

} // namespace tarvel::forms
