/*
 * Gives the form tests shared rows and a fixture with a fixed look. The row factories build cells
 * through make, and a value row exposes its enabled flag and measurement count as plain fields, so
 * a test can read what the form did to it. The current face and the content-size category are
 * global, so the fixture sets both before a test and resets them afterwards; the heights expected
 * by the tests rest on that 13-point body size.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/forms/FormViewController.h"
#include "corekit/forms/FormView_Cell.h"

namespace tarvel::forms::test {

// A control that takes the focus.
class KeyView final : public corekit::CoreKitView {
public:
    using CoreKitView::CoreKitView;
    bool acceptsFirstResponder() const override { return true; }
};

// A grouped row that holds a value and counts its measurements, as the value rows do.
class ValueRow final : public FormView::Cell {
public:
    ValueRow(std::string key, FormValue value) : Cell(Size::regular, std::move(key)), held(std::move(value)) {}
    void finishInit() override {
        Cell::finishInit();
        addSubview(control);
    }
    std::shared_ptr<ui::View> controlView() const override { return control; }
    std::optional<FormValue> value() const override { return held; }
    std::shared_ptr<KeyView> control = std::make_shared<KeyView>();
    bool takesEnabledState() const override { return true; }
    // Records the flag without touching the control, so a test sees just what the form asked of
    // the row.
    void setRowEnabled(bool enabled) override { isEnabled = enabled; }
    double height(std::optional<double> width) const override {
        // The counter is mutable because height is const; a higher count tells a test that the row
        // was measured again.
        ++measures;
        return Cell::height(width);
    }
    FormValue held;
    bool isEnabled = true;
    mutable int measures = 0;
};

inline std::shared_ptr<ValueRow> valueRow(std::string key, FormValue value = std::string("x")) {
    return FormView::Cell::make<ValueRow>(std::move(key), std::move(value));
}

inline std::shared_ptr<FormView::TextCell> textRow(std::string text, bool isHeader = false, bool multiLine = false) {
    return FormView::Cell::make<FormView::TextCell>(FormView::Cell::Size::regular, "text", text,
                                                    corekit::TextAlignment::left, std::nullopt, isHeader, multiLine);
}

// The light face and a body size of 13 points (content-size category 2); category 6 gives 17.
class FormTest : public testing::Test {
protected:
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
    }
    void TearDown() override {
        corekit::ContentSize::setCategory(2);
        corekit::CoreFace::setCurrent(nullptr);
    }
};

} // namespace tarvel::forms::test
