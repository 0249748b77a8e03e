#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corekit/base/CoreKitView.h"

namespace tarvel::corekit {

class CoreButton;
class CoreLabel;
class CoreSpinner;

// What covers a screen while it waits on a server rather than on the person: a spinner, a sentence of what is
// happening and a Cancel, in one block centred across the view a third of the way down, over the face's background.
// Hidden until shown; the spinner turns only while shown. Thread: main.
class CoreWaitingView final : public CoreKitView {
public:
    static std::shared_ptr<CoreWaitingView> create(ui::Rect frame);
    explicit CoreWaitingView(ui::Rect frame); // use create()
    ~CoreWaitingView() override;

    // Run by the Cancel button (a click, a key or the accessibility press).
    std::function<void()> onCancel;

    void show(const std::string& text);
    void hide();
    bool isShowing() const { return !isHidden(); }
    const std::shared_ptr<CoreButton>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<CoreSpinner>& spinner() const { return m_spinner; }
    const std::shared_ptr<CoreLabel>& label() const { return m_label; }

private:
    void build();

    std::shared_ptr<CoreSpinner> m_spinner;
    std::shared_ptr<CoreLabel> m_label;
    std::shared_ptr<CoreButton> m_cancelButton;
};

} // namespace tarvel::corekit
