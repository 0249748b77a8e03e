#include <gtest/gtest.h>

#include "setup/FilePanel.h"

namespace tarvel::setup {
namespace {

TEST(FilePanel, SaysWhatItIsFor) {
    EXPECT_EQ(FilePanel::title({.title = "Import Subscriptions"}, true), "Import Subscriptions");
    EXPECT_EQ(FilePanel::title({}, true), "Open File");
    EXPECT_EQ(FilePanel::title({}, false), "Save File");
}

} // namespace
} // namespace tarvel::setup
