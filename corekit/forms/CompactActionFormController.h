#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/tables/CoreKitViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Image.h"

namespace tarvel::forms {

// One row of two buttons, cancel and confirm side by side, that slides out of a bar: it closes itself and answers
// the handler with false or true. The handler stays set, so a caller that shows the row again hears again.
// Thread: main.
class CompactActionFormController : public corekit::tables::CoreKitViewController {
public:
    class View;

    static constexpr double kMinHeight = 52;
    static const ui::Action cancelAction;  // "cancel:"
    static const ui::Action confirmAction; // "confirm:"

    std::function<void(bool)> handler;
    ui::ImageRef image; // before the confirm title
    std::string ok = "OK";
    std::string cancel = platform::localizedString("Cancel");

    // 45 body widths, rounded down, by the larger of 52 and three body heights, rounded.
    static ui::Size preferredSize(double bodyPointSize);
    ui::Size preferredContentSize() override;
    void setPreferredContentSize(ui::Size /*size*/) override {}

    // Close the row (its panel, else its presentation), then answer false or true.
    virtual void answerCancel();
    virtual void answerConfirm();

    std::shared_ptr<View> compactView();
    void loadView() override;
    void viewDidLoad() override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    // Escape answers as the cancel button does, Return as the confirm button, the default one: the row takes no
    // focus of its own, so the keys reach it from its overlay however it was opened.
    bool cancelOperation(ui::Responder* sender) override;
    bool insertNewline(ui::Responder* sender) override;

private:
    void close();
};

// The row's view: the two buttons, laid out again on every frame change so that each gets its own text's width
// plus half of the room left; drawn in the plain face on the form rows' background.
class CompactActionFormController::View final : public corekit::CoreBackgroundView {
public:
    static std::shared_ptr<View> create(ui::Rect frame);
    explicit View(ui::Rect frame);

    const std::shared_ptr<corekit::CoreButton>& buttonConfirm() const { return m_buttonConfirm; }
    const std::shared_ptr<corekit::CoreButton>& buttonCancel() const { return m_buttonCancel; }

    // Where the cancel button ends: a quarter of the room left on each side of the cancel text, whole points.
    static double split(double width, double cancelTextWidth, double confirmTextWidth, double imageWidth);
    // A button's current title in its title font (the button-title font without one), one line, whole points.
    static double textWidth(const corekit::CoreButton& button);

    std::shared_ptr<corekit::CoreFace> face() const override;
    void faceDidChange() override;
    void setFrame(ui::Rect frame) override;

private:
    void layoutButtons();

    std::shared_ptr<corekit::CoreButton> m_buttonConfirm;
    std::shared_ptr<corekit::CoreButton> m_buttonCancel;
};

} // namespace tarvel::forms
