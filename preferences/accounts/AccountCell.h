#pragma once

#include <memory>
#include <optional>
#include <string>

#include "appcore/AppState.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "store/User_Observer.h"

namespace tarvel::lists {

// One account of an accounts list: the service icon in a 44-point box, the title and a status line. The compact
// form (the preferences and the account chooser) shows the user name, or "On This Computer" for a local account; the
// extended form (the accounts column) the sync state (a failed last sync marked with a warning sign and named) with the
// account's unread or starred total under the current filter on a second line. The row keeps itself current through its
// account's observer and a filter observer, both of which hold it weakly. Thread: main.
class AccountCell : public corekit::tables::CoreTableViewCell {
public:
    AccountCell(corekit::tables::CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    bool useUserNameAsText() const { return m_useUserNameAsText; }
    void setUseUserNameAsText(bool use) { m_useUserNameAsText = use; }
    bool extended() const { return m_extended; }
    void setExtended(bool extended) { m_extended = extended; }
    const std::optional<std::string>& userId() const { return m_userId; }
    // Observes the account at once: its row is read on main before this returns.
    void setUserId(std::optional<std::string> userId);
    const std::shared_ptr<User::Observer>& user() const { return m_user; }

    // Rebuilds title and text from the observer; nothing once the account is gone.
    virtual void update();
    // "No Unread Items", "1 Starred Item", "12 Unread Items"… by the current filter.
    virtual std::string countsText() const;

    ui::Size imageSize() const override { return {44, 44}; }
    // On the accent's fill the status and counts lines take the title's colour: the lighter text colour, blended
    // into the blue, could not be read there, least of all a failed sync's line.
    ui::Color textColor() const override;
    // Draws the texts again when the row goes on or off the accent's fill.
    void updateSelectedBackground() override;
    bool showsTextLines() const override { return m_extended; }
    // Status and totals are separate lines, each laid out on its own.
    bool wrapsText() const override { return false; }
    // The icon is centred over the row's whole height, not only the first line.
    void drawImage(const ui::Image& image, std::optional<ui::Color> backgroundColor, ui::Rect rect) override;
    void prepareForReuse() override;
    void finishInit() override;

private:
    void observeUser();
    void observeFilter();

    bool m_useUserNameAsText = false;
    bool m_extended = false;
    bool m_onAccent = false; // as the texts were last asked to be drawn
    app::ObserverToken m_filterObserverToken;
    std::shared_ptr<User::Observer> m_user;
    std::optional<std::string> m_userId;
};

} // namespace tarvel::lists
