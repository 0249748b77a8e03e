/*
 * Runs a small sign-in form through typing, validation, the busy state, layout and Return. Text
 * inserted into the GTK widget comes back through the text field to the row, which calls its own
 * handler if it has one and then has the form ask validationHandler whether the submit button may
 * be enabled. The fixture's rows, button and counters are shared by the handlers, so the tests can
 * see what was reported and in which order. The main queue is drained after setup because the
 * first refresh of the button is deferred.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/controls/CoreButton.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::forms {
namespace {

// Goes through the row's text field to the GTK widget beneath it, so the tests can type into and
// query what GTK itself holds. The pointer is borrowed; the cell has to outlive its use.
GtkEditable* editable(const FormView::TextFieldCell& cell) {
    return GTK_EDITABLE(cell.textField()->nsTextField()->widget());
}

// One character typed at the end, through GTK's own editing path.
void type(const FormView::TextFieldCell& cell, const char* character) {
    int position = gtk_editable_get_position(editable(cell));
    // The insert position is the length of the current text, so the character is appended wherever
    // the cursor stands. GTK counts characters, which equals size() for the ASCII letters typed
    // here.
    position = static_cast<int>(cell.textField()->stringValue().size());
    // The length -1 tells GTK that the text ends at its null byte. GTK also moves position past
    // the inserted text, which is why it is passed by address.
    gtk_editable_insert_text(editable(cell), character, -1, &position);
}

// Throws when the key is missing or its value is not a string, so a wrong key fails the test
// instead of passing for an empty field.
std::string text(const FormValues& values, const std::string& key) {
    return std::get<std::string>(values.at(key));
}

// A sign-in form in a window: user name, password and server, valid once user and password are filled in.
class TextFieldCellTests : public test::FormTest {
protected:
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        test::FormTest::SetUp();
        form->submitButtonId = "submit";
        form->validationHandler = [](FormViewController& f) {
            const auto values = f.values();
            return !text(values, "user").empty() && !text(values, "password").empty();
        };
        // The handler reads submit, which is assigned only further down, so nothing may report a
        // change of this row before addButton has returned.
        user = form->addTextField("user", false, "User Name", "name@example.org", std::nullopt,
                                  [this](FormView::TextFieldCell& cell) {
                                      typed.push_back(std::get<std::string>(*cell.value()));
                                      submitEnabledInHandler = submit->button()->isEnabled();
                                  });
        password = form->addTextField("password", true, "Password", std::nullopt, std::nullopt, nullptr);
        // This row starts with a text and plays no part in validationHandler, so a test can empty
        // it without making the form invalid.
        server = form->addTextField("server", false, std::nullopt, "Server", "https://reader.example.org", nullptr);
        submit = form->addButton("submit", "Sign In", [this](FormView::ButtonCell&) { ++submits; });
        window->contentView()->addSubview(form->view());
        ASSERT_TRUE(tarvel::test::drainMainQueue()); // the deferred submit-button refresh
    }
    void TearDown() override {
        // Runs work the test left on the main queue while the form and window still exist; the
        // fixture's members are destroyed only after TearDown.
        tarvel::test::drainMainQueue();
        test::FormTest::TearDown();
    }

    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 400, 400));
    std::shared_ptr<FormViewController> form = std::make_shared<FormViewController>();
    std::shared_ptr<FormView::TextFieldCell> user, password, server;
    std::shared_ptr<FormView::ButtonCell> submit;
    std::vector<std::string> typed;
    bool submitEnabledInHandler = false;
    int submits = 0;
};

TEST_F(TextFieldCellTests, TypingReportsEachKeystrokeAndTheSubmitButtonFollowsValidity) {
    EXPECT_FALSE(submit->button()->isEnabled()) << "empty fields after loading";
    EXPECT_TRUE(password->textField()->isSecureTextEntry());
    for (const char* c : {"a", "n", "n"})
        type(*user, c);
    EXPECT_EQ(typed, (std::vector<std::string>{"a", "an", "ann"})) << "once per keystroke, with the row";
    EXPECT_FALSE(submitEnabledInHandler) << "the handler runs before the refresh";
    EXPECT_FALSE(submit->button()->isEnabled());
    // Only the user row was given a handler. With "ann" already typed, this one letter makes both
    // required fields non-empty, and the button must be on without draining the queue first.
    type(*password, "s");
    EXPECT_TRUE(submit->button()->isEnabled()) << "a row without a handler still refreshes the button";

    const auto values = form->values();
    EXPECT_EQ(text(values, "user"), "ann");
    EXPECT_EQ(text(values, "password"), "s") << "a secure row holds its text";
    EXPECT_EQ(text(values, "server"), "https://reader.example.org");
}

TEST_F(TextFieldCellTests, TheBusyCycleGreysTheRowsAndFocusesTheFirstEmptyField) {
    type(*user, "a");
    type(*password, "p");
    // Leaves the server as the one empty field, so the focus check at the end has a single right
    // answer. The form stays valid, since only user and password count.
    server->textField()->setStringValue("");
    form->disable("Signing In…");
    for (const auto& row : {user, password, server}) {
        EXPECT_FALSE(row->textField()->isEnabled());
        EXPECT_NEAR(row->textField()->alpha(), 0.7, 1e-6);
    }
    EXPECT_FALSE(submit->button()->isEnabled());
    EXPECT_EQ(submit->button()->title(corekit::CoreControl::State::disabled), "Signing In…");

    // Must undo all that disable did: the rows' enabled state and alpha of 0.7, and the button's
    // title for the disabled state. The button comes back enabled because the form is valid.
    form->enable(true);
    for (const auto& row : {user, password, server}) {
        EXPECT_TRUE(row->textField()->isEnabled());
        EXPECT_EQ(row->textField()->alpha(), 1.0);
    }
    EXPECT_EQ(submit->button()->title(corekit::CoreControl::State::disabled), "Sign In");
    EXPECT_TRUE(submit->button()->isEnabled());
    EXPECT_EQ(window->firstResponder(), server->textField()->nsTextField()) << "the first empty field";
}

TEST_F(TextFieldCellTests, TitledFieldsAlignRightAndUntitledLeftNextToTheTitleColumn) {
    form->formView()->setFrame(ui::Rect(0, 0, 430, 400));
    form->formView()->layoutCells();
    user->layoutRow();
    server->layoutRow();
    EXPECT_EQ(gtk_editable_get_alignment(editable(*user)), 1.0f);
    EXPECT_EQ(gtk_editable_get_alignment(editable(*server)), 0.0f);
    const double w = user->labelWidth();
    // The fields reach 2 points past their area on both sides. With a title column of 80, the
    // titled field starts at 10 + 80 - 2 = 88 and is 304 wide; the untitled one starts at 8 and is
    // 384 wide. Both end at 392, whatever the title's width.
    EXPECT_EQ(user->textField()->frame(), ui::Rect(10 + w - 2, 0, 400 - 20 - w + 4, 40));
    EXPECT_EQ(server->textField()->frame(), ui::Rect(8, 0, 400 - 16, 40));
}

TEST_F(TextFieldCellTests, ReturnInAFieldPressesAnEnabledSubmitButtonElseKeepsTheFocus) {
    window->makeFirstResponder(user->textField()->nsTextField());
    user->textField()->submit();
    EXPECT_EQ(submits, 0) << "the form is not valid yet";
    // Focus is checked after draining, so that a focus change queued by the submit would be
    // noticed too.
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    EXPECT_EQ(window->firstResponder(), user->textField()->nsTextField());
    type(*user, "a");
    type(*password, "p");
    user->textField()->submit();
    EXPECT_EQ(submits, 1);
}

} // namespace
} // namespace tarvel::forms
