// The desktop's file panel as the OPML import opens it, answered through the dialog's own response.
#include <fstream>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "setup/FilePanel.h"

namespace tarvel::setup {
namespace {

TEST(FilePanel, HandsOnTheChosenLocalFileOrNothing) {
    tarvel::test::initGtk();
    tarvel::test::TempDir folder;
    const auto file = folder.path() / "subscriptions.opml";
    std::ofstream(file) << "<opml/>";
    FilePanel panel;
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "chosen" : "cancelled");
        std::vector<std::optional<std::filesystem::path>> answers;
        panel.chooseFileToOpen({{"opml", "xml"}, true, ""}, [&](auto path) { answers.push_back(std::move(path)); });
        GtkFileChooserNative* shown = FilePanel::openPanelForTesting();
        ASSERT_TRUE(shown);
        GListModel* filters = gtk_file_chooser_get_filters(GTK_FILE_CHOOSER(shown));
        EXPECT_EQ(g_list_model_get_n_items(filters), 2u) << "the OPML types, then every file";
        g_object_unref(filters);
        GFile* chosen = g_file_new_for_path(file.c_str());
        gtk_file_chooser_set_file(GTK_FILE_CHOOSER(shown), chosen, nullptr);
        g_object_unref(chosen);
        // The panel selects the file once it has read its folder.
        ASSERT_TRUE(tarvel::test::runMainUntil([&] {
            GFile* selected = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(shown));
            if (selected)
                g_object_unref(selected);
            return selected != nullptr;
        }));
        g_signal_emit_by_name(shown, "response", accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        tarvel::test::drainMainQueue();
        ASSERT_EQ(answers.size(), 1u) << "answered once";
        EXPECT_EQ(answers[0], accept ? std::optional<std::filesystem::path>(file) : std::nullopt);
        EXPECT_FALSE(FilePanel::openPanelForTesting()) << "closed once answered";
    }
}

} // namespace
} // namespace tarvel::setup
