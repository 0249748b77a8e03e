#pragma once

// What the preference window's tests share: a temporary store with a few services, the light face, a stepped frame
// clock, and the window opened through its command.

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreControl.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormViewController.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "preferences/PrefSectionsViewController.h"
#include "preferences/PreferencesViewController.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::prefs::test {

using tarvel::test::runMainUntil;

class PrefsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        auto face = corekit::CoreFace::light();
        face->systemAppearance = ui::SystemAppearance::light;
        corekit::CoreFace::setCurrent(face);
        corekit::ContentSize::setCategory(2);
        settings().removeObject(kLastPaneKey); // each test's window opens on General
        corekit::anim::DisplayLinkManager::shared().setSource(&frameSource);
        User::Accounts::resetForTesting();
        addService("Local", 1);
        addService("Feedbin", 3);
        addService("Reddit", 5);
        addService("Twitter", 5);
    }
    void TearDown() override {
        releasePreferences();
        tarvel::test::drainMainQueue();
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        tarvel::test::drainMainQueue();
        User::Accounts::resetForTesting();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i)
            frameSource.tick();
    }
    void addService(std::string_view id, std::int64_t type) {
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId(id);
            service->setTitle(std::string(id));
            service->setServiceType(type);
            service->setListed(true);
            ASSERT_TRUE(database.add(service).has_value());
        });
    }
    std::string addUser(std::string_view serviceId, std::string_view title) {
        std::string id;
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            auto user = std::make_shared<User>(database.object<Service>(serviceId), std::string(title));
            user->setTitle(std::string(title));
            id = user->id();
            ASSERT_TRUE(database.add(user).has_value());
        });
        return id;
    }

    // The window through its command, laid out with its first pane.
    std::shared_ptr<PreferencesViewController> open() {
        auto window = showPreferences(nullptr);
        frames(60);
        return window;
    }
    // The form shown first in the right column; none when something else is.
    template <typename T = forms::FormViewController> std::shared_ptr<T> shownPane(PreferencesViewController& window) {
        const auto& navigation = window.navigationController();
        if (!navigation || navigation->viewControllers().empty())
            return nullptr;
        const auto column = std::dynamic_pointer_cast<forms::FormColumn>(navigation->viewControllers().front());
        return column ? std::dynamic_pointer_cast<T>(column->form()) : nullptr;
    }
    // A row of a form by key.
    template <typename T> static std::shared_ptr<T> row(forms::FormViewController& form, std::string_view key) {
        for (const auto& cell : form.formView()->cells())
            if (cell->key() == key)
                return std::dynamic_pointer_cast<T>(cell);
        return nullptr;
    }
    // A switch flipped as the user does.
    static void flip(forms::FormView::ToggleCell& cell) {
        cell.toggle()->setOn(!cell.toggle()->isOn(), false);
        cell.toggle()->sendActions(corekit::CoreControl::Event::valueChanged);
    }
    // An entry of a select row chosen as the user does, through its menu.
    static void choose(forms::FormView::SelectCell& cell, std::int64_t value) {
        cell.reloadMenu();
        for (const auto& item : cell.popup()->menu()->items())
            if (item->tag() == value && item->title() != "-") {
                cell.popup()->didSelect(*item);
                return;
            }
        ADD_FAILURE() << "no entry of value " << value;
    }
    // A slider row moved to the position and let go, as the user does; the row must be in a window.
    static void slide(forms::FormView::SliderCell& cell, double position) {
        auto& slider = *cell.slider();
        const double old = slider.doubleValue();
        const auto xOf = [&](double value) {
            slider.setDoubleValue(value);
            return slider.knobRect().midX();
        };
        const double from = xOf(old), to = xOf(position);
        slider.setDoubleValue(old);
        const double y = slider.bounds().height() / 2;
        tarvel::test::sendMouse(slider, ui::EventType::leftMouseDown, {from, y});
        tarvel::test::sendMouse(slider, ui::EventType::leftMouseDragged, {to, y});
        tarvel::test::sendMouse(slider, ui::EventType::leftMouseUp, {to, y});
    }
    static platform::UserDefaults& settings() { return *tarvel::test::TempStore::programSettings(); }

    ui::ManualDisplayLinkSource frameSource{60};
    tarvel::test::TempStore store;
    // A desktop that draws the launcher's badge, so General offers it.
    tarvel::test::ScopedEnvironment desktop{"XDG_CURRENT_DESKTOP", "KDE"};
};

} // namespace tarvel::prefs::test
