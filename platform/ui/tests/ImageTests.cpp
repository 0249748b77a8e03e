#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Image.h"

namespace tarvel::ui {
namespace {

std::filesystem::path sample(const char* name) {
    const char* source = std::getenv("TARVEL_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "platform/ui/tests/images" / name;
}

TEST(Image, DecodesEachFormatToItsPixelSize) {
    struct Case {
        const char* file;
        int width, height;
    };
    const Case cases[] = {
        {"sample.png", 5, 3}, {"sample.jpg", 7, 4}, {"sample.gif", 8, 5}, {"sample.webp", 6, 9}, {"sample.svg", 12, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto image = Image::fromFile(sample(c.file), 2);
        ASSERT_TRUE(image) << image.error().detail;
        EXPECT_EQ((*image)->pixelWidth(), c.width);
        EXPECT_EQ((*image)->pixelHeight(), c.height);
        EXPECT_EQ((*image)->size(), Size(c.width / 2.0, c.height / 2.0)) << "points at scale 2";
        EXPECT_NE((*image)->bitmap().pixel(c.width / 2, c.height / 2) >> 24, 0u) << "decoded pixels, not a blank";
    }
}

TEST(Image, PremultipliesDecodedPixels) {
    // The PNG's pixels are opaque (51, 102, 204): premultiplied by 255 they keep their values.
    auto image = Image::fromFile(sample("sample.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)->bitmap().pixel(0, 0), 0xff3366ccu);
}

TEST(Image, ReportsBrokenAndMissingFilesAsErrors) {
    EXPECT_FALSE(Image::decode("not an image at all"));
    EXPECT_FALSE(Image::decode(""));
    test::TempDir dir;
    std::ofstream(dir.path() / "cut.png", std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    EXPECT_FALSE(Image::fromFile(dir.path() / "cut.png")) << "a truncated PNG";
    const auto missing = Image::fromFile(dir.path() / "none.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "The image could not be read.");
}

TEST(Image, FindsNamedImagesOnlyInsideTheResourceFolder) {
    const auto browser = Image::named("Browser");
    ASSERT_TRUE(browser) << "the program's own image";
    EXPECT_GT(browser->pixelWidth(), 0);
    EXPECT_EQ(Image::named("Browser"), browser) << "decoded once";
    EXPECT_TRUE(Image::named("AppIcon"));

    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "images");
    std::filesystem::copy_file(sample("sample.png"), dir.path() / "outside.png");
    std::filesystem::copy_file(sample("sample.gif"), dir.path() / "images" / "inner.png");
    Image::setResourceDirectory(dir.path() / "images");
    EXPECT_TRUE(Image::named("inner"));
    for (const char* name : {"../outside", "..", "/etc/passwd", "sub/inner", "", "Browser"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Image::named(name));
    }
    Image::setResourceDirectory({});
    EXPECT_EQ(Image::named("Browser"), browser) << "the built-in folder again";
}

TEST(Image, KeepsABitmapsPixelsAndScale) {
    Bitmap bitmap{2, 1, {0xff000000u, 0x80400000u}};
    const auto image = Image::fromBitmap(bitmap, 2);
    EXPECT_EQ(image->bitmap(), bitmap);
    EXPECT_EQ(image->size(), Size(1, 0.5));
    EXPECT_TRUE(Image::fromBitmap(Bitmap{}, 1)->isEmpty());
    EXPECT_EQ(Image::empty()->size(), Size(0, 0));
}

} // namespace
} // namespace tarvel::ui
