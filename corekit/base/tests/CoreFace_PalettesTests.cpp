#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit {
namespace {

using FaceFields = std::map<std::string, std::string>;

std::string number(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// A colour in the notation of the palette tables: "black α 0.7", "grey 0.9", "RGB 247,246,244", "dark control".
std::string notation(const ui::Color& color) {
    if (color == darkControlBackground())
        return "dark control";
    const auto c = color.rgba();
    if (color.space() == ui::Color::Space::grey) {
        if (color == ui::Color::clear())
            return "clear";
        if (color == ui::Color::black())
            return "black";
        if (c.red == 0 || c.red == 1)
            return std::string(c.red == 0 ? "black" : "white") + " α " + number(c.alpha);
        return "grey " + number(c.red) + (c.alpha == 1 ? "" : " α " + number(c.alpha));
    }
    std::string text = "RGB ";
    for (double component : {c.red, c.green, c.blue}) {
        const double scaled = component * 255;
        const bool whole = std::abs(scaled - std::round(scaled)) < 1e-9;
        text += (whole ? std::to_string(static_cast<int>(std::round(scaled))) : number(component)) + ",";
    }
    text.pop_back();
    if (c.red == c.green && c.green == c.blue && std::abs(c.red * 255 - std::round(c.red * 255)) > 1e-9)
        text = "RGB " + number(c.red); // "RGB 0.1": one component for all three
    return c.alpha == 1 ? text : text + " α " + number(c.alpha);
}

std::string notation(const CoreFace::Background& background) {
    static const std::map<std::int64_t, std::string> materials = {
        {4, "selection"}, {7, "sidebar"}, {18, "contentBackground"}, {22, "underPageBackground"}};
    const auto material = [&](std::int64_t raw) {
        auto found = materials.find(raw);
        return found != materials.end() ? found->second : std::to_string(raw);
    };
    return notation(background.color) + " / " + (background.overlay ? notation(*background.overlay) : "–") + " / " +
           (background.material ? material(*background.material) : "–");
}

// Every field of a face under its path, so that a face compares field by field with its table.
FaceFields fieldsOf(const CoreFace& face) {
    FaceFields f;
    const auto button = [&](const std::string& path, const CoreFace::Button& b) {
        f[path] = notation(b.normal) + ", " + notation(b.highlighted) + ", " + notation(b.selected) + ", " +
                  notation(b.disabled);
    };
    const auto bar = [&](const std::string& path, const CoreFace::Bar& b) {
        f[path + ".background"] = notation(b.background);
        f[path + ".separator"] = notation(b.separator);
        button(path + ".button", b.button);
        f[path + ".title"] = notation(b.title);
        f[path + ".text"] = notation(b.text);
        f[path + ".image"] = notation(b.image);
    };
    const auto triple = [&](const std::string& path, const ui::Color& a, const ui::Color& b, const ui::Color& c) {
        f[path] = notation(a) + ", " + notation(b) + ", " + notation(c);
    };
    f["systemAppearance"] = !face.systemAppearance                                  ? "–"
                            : *face.systemAppearance == ui::SystemAppearance::light ? "light"
                                                                                    : "dark";
    f["name"] = std::string(CoreFace::rawValue(face.name));
    f["secondaryFace"] = face.secondaryFace ? "set" : "–";
    f["title"] = notation(face.title);
    f["text"] = notation(face.text);
    f["background"] = notation(face.background);
    button("button", face.button);
    bar("navigationBar", face.navigationBar);
    bar("toolbar", face.toolbar);
    bar("header", face.header);
    f["form.background"] = notation(face.form.background);
    f["form.cell.background"] = notation(face.form.cell.background);
    f["form.cell.overlayHover"] = notation(face.form.cell.overlayHover);
    f["form.cell.overlayActive"] = notation(face.form.cell.overlayActive);
    f["cell.selectedBackground.emphasized"] = notation(face.cell.selectedBackground.emphasized);
    f["cell.selectedBackground.unemphasized"] = notation(face.cell.selectedBackground.unemphasized);
    f["cell.separator"] = notation(face.cell.separator);
    for (const auto& [path, content] : std::vector<std::pair<std::string, const CoreFace::CellContent*>>{
             {"cell.title", &face.cell.title},
             {"cell.text", &face.cell.text},
             {"cell.headerLeading", &face.cell.headerLeading},
             {"cell.headerTrailing", &face.cell.headerTrailing},
             {"cell.image", &face.cell.image}})
        triple(path, content->normal, content->selected, content->unemphasizedSelected);
    button("cell.button.normal", face.cell.button.normal);
    button("cell.button.selected", face.cell.button.selected);
    button("cell.button.unemphasizedSelected", face.cell.button.unemphasizedSelected);
    const auto link = [&](const std::string& path, const CoreFace::Link& l) {
        triple(path, l.normal, l.hover, l.active);
    };
    link("content.head.title", face.content.head.title);
    link("content.head.text", face.content.head.text);
    link("content.head.background", face.content.head.background);
    f["content.text"] = notation(face.content.text);
    f["content.bold"] = notation(face.content.bold);
    f["content.caption"] = notation(face.content.caption);
    link("content.link.text", face.content.link.text);
    link("content.link.background", face.content.link.background);
    f["content.pre.text"] = notation(face.content.pre.text);
    f["content.pre.background"] = notation(face.content.pre.background);
    return f;
}

// The three base faces, column by column, as the palette table gives them ("bg": the face's own background).
struct PaletteRow {
    std::vector<std::string> paths;
    std::string light, dark, black;
};

std::vector<std::string> bars(const std::string& field) {
    return {"navigationBar." + field, "toolbar." + field, "header." + field};
}

const std::vector<PaletteRow>& paletteTable() {
    static const std::vector<PaletteRow> rows = {
        {{"systemAppearance"}, "–", "–", "–"},
        {{"secondaryFace"}, "–", "–", "–"},
        {{"name"}, "light", "dark", "black"},
        {{"title"}, "black α 0.7", "white α 0.85", "white α 0.85"},
        {{"text"}, "black α 0.55", "white α 0.7", "white α 0.7"},
        {{"background", "navigationBar.background", "toolbar.background", "header.background"},
         "RGB 247,246,244 / – / –",
         "dark control / – / contentBackground",
         "black / – / –"},
        {{"button", "cell.button.normal", "cell.button.selected", "cell.button.unemphasizedSelected"},
         "black α 0.6, black α 0.8, black α 0.6, black α 0.3",
         "white α 0.85, white α 0.95, white α 0.85, white α 0.4",
         "white α 0.85, white α 0.95, white α 0.85, white α 0.4"},
        {bars("separator"), "black α 0.1", "black α 0.2", "black α 0.2"},
        {bars("button"), "black α 0.55, black α 0.75, black α 0.55, black α 0.3",
         "white α 0.85, white α 0.95, white α 0.85, white α 0.4",
         "white α 0.85, white α 0.95, white α 0.85, white α 0.4"},
        {bars("title"), "black α 0.7", "white α 0.85", "white α 0.85"},
        {bars("text"), "black α 0.4", "white α 0.4", "white α 0.7"},
        {bars("image"), "black α 0.5", "white α 0.85", "white α 0.85"},
        {{"form.background"}, "RGB 247,246,244 / – / –", "dark control / – / contentBackground", "black / – / –"},
        {{"form.cell.background"}, "RGB 237,236,234 / – / –", "clear / white α 0.03 / –", "RGB 0.1 / – / –"},
        {{"form.cell.overlayHover"}, "black α 0.01", "white α 0.02", "white α 0.02"},
        {{"form.cell.overlayActive"}, "black α 0.02", "white α 0.04", "white α 0.04"},
        {{"cell.selectedBackground.emphasized"}, "black α 0.1 / – / –", "white α 0.1 / – / –", "white α 0.15 / – / –"},
        {{"cell.selectedBackground.unemphasized"},
         "black α 0.05 / – / –",
         "white α 0.05 / – / –",
         "white α 0.075 / – / –"},
        {{"cell.separator"}, "black α 0.02", "black α 0.2", "black α 0.1"},
        {{"cell.title"},
         "black α 0.7, black α 0.7, black α 0.7",
         "white α 0.85, white α 0.85, white α 0.85",
         "white α 0.85, white α 0.85, white α 0.85"},
        {{"cell.text", "cell.headerLeading", "cell.headerTrailing"},
         "black α 0.4, black α 0.4, black α 0.4",
         "white α 0.4, white α 0.4, white α 0.4",
         "white α 0.4, white α 0.4, white α 0.4"},
        {{"cell.image"},
         "black α 0.5, black α 0.5, black α 0.5",
         "white α 0.85, white α 0.85, white α 0.85",
         "white α 0.85, white α 0.85, white α 0.85"},
        {{"content.head.title"},
         "black α 0.7, black α 0.7, bg",
         "white α 0.85, white α 0.85, bg",
         "white α 0.85, white α 0.85, bg"},
        {{"content.head.text"},
         "black α 0.3, black α 0.3, bg",
         "white α 0.3, white α 0.3, bg",
         "white α 0.4, white α 0.4, bg"},
        {{"content.head.background"},
         "clear, black α 0.05, black α 0.66",
         "clear, white α 0.05, grey 0.9",
         "clear, grey 0.15, grey 0.9"},
        {{"content.text"}, "black α 0.55", "white α 0.7", "white α 0.7"},
        {{"content.bold"}, "black α 0.7", "white α 0.85", "white α 0.85"},
        {{"content.caption"}, "black α 0.4", "white α 0.4", "white α 0.4"},
        {{"content.link.text"},
         "black α 0.85, black α 0.925, bg",
         "white α 0.85, white α 0.925, bg",
         "white α 0.85, white α 0.925, bg"},
        {{"content.link.background"},
         "clear, grey 0.9, grey 0.33",
         "clear, grey 0.25, grey 0.9",
         "clear, grey 0.15, grey 0.9"},
        {{"content.pre.text"}, "black α 0.7", "white α 0.85", "white α 0.85"},
        {{"content.pre.background"}, "black α 0.05", "white α 0.05", "white α 0.05"},
    };
    return rows;
}

enum class Column { light, dark, black };

FaceFields expectedBase(Column column) {
    const std::string bg = column == Column::light  ? "RGB 247,246,244"
                           : column == Column::dark ? "dark control"
                                                    : "black";
    FaceFields expected;
    for (const auto& row : paletteTable()) {
        std::string value = column == Column::light ? row.light : column == Column::dark ? row.dark : row.black;
        if (const auto at = value.rfind("bg"); at != std::string::npos && at == value.size() - 2)
            value.replace(at, 2, bg);
        for (const auto& path : row.paths)
            expected[path] = value;
    }
    return expected;
}

FaceFields with(FaceFields fields, const FaceFields& overrides) {
    for (const auto& [path, value] : overrides)
        fields[path] = value;
    return fields;
}

const std::string kOpaqueLight = "RGB 237,236,234 / – / –";

FaceFields darkBarOf(const std::string& background) {
    return {{"systemAppearance", "dark"},
            {"name", "tintedLightDarkBar"},
            {"navigationBar.background", background},
            {"navigationBar.separator", "black α 0.2"},
            {"navigationBar.button", "white α 0.85, white α 0.95, white α 0.85, white α 0.4"},
            {"navigationBar.title", "white α 0.85"},
            {"navigationBar.text", "white α 0.4"},
            {"navigationBar.image", "white α 0.85"}};
}

FaceFields vibrant(Column column) {
    const std::string area = column == Column::light ? "RGB 247,246,244 / – / sidebar" : "dark control / – / sidebar";
    return with(expectedBase(column),
                {{"systemAppearance", column == Column::light ? "light" : "dark"},
                 {"name", column == Column::light ? "vibrantLight" : "vibrantDark"},
                 {"background", area},
                 {"form.background", area},
                 {"navigationBar.background", area},
                 {"toolbar.background", area},
                 {"header.background", area},
                 {"cell.selectedBackground.emphasized",
                  column == Column::light ? "black α 0.1 / – / selection" : "white α 0.1 / – / selection"}});
}

const FaceFields& vibrantLightOpaqueFields() {
    static const FaceFields fields = with(expectedBase(Column::light), {{"systemAppearance", "light"},
                                                                        {"name", "vibrantLight"},
                                                                        {"background", kOpaqueLight},
                                                                        {"header.background", kOpaqueLight},
                                                                        {"navigationBar.background", kOpaqueLight},
                                                                        {"toolbar.background", kOpaqueLight}});
    return fields;
}

const FaceFields& vibrantDarkOpaqueFields() {
    static const std::string area = "dark control / – / underPageBackground";
    static const FaceFields fields = with(expectedBase(Column::dark), {{"systemAppearance", "dark"},
                                                                       {"name", "vibrantDark"},
                                                                       {"background", area},
                                                                       {"header.background", area},
                                                                       {"navigationBar.background", area},
                                                                       {"toolbar.background", area}});
    return fields;
}

struct BuilderCase {
    std::string builder;
    std::function<std::shared_ptr<CoreFace>()> build;
    FaceFields expected;
};

void expectFields(const BuilderCase& c) {
    SCOPED_TRACE(c.builder);
    const auto actual = fieldsOf(*c.build());
    for (const auto& [path, value] : c.expected) {
        auto found = actual.find(path);
        EXPECT_TRUE(found != actual.end() && found->second == value)
            << path << ": expected " << value << ", got " << (found != actual.end() ? found->second : "nothing");
    }
    EXPECT_EQ(actual.size(), c.expected.size()) << "every field of the face has a row";
}

class CoreFacePalettes : public testing::Test {
protected:
    void TearDown() override { platform::UserDefaults::standard()->removeObject("app.appearance.opaque"); }
};

TEST_F(CoreFacePalettes, EveryBuilderFillsEveryFieldAsItsTableSays) {
    const std::vector<BuilderCase> cases = {
        {"light", CoreFace::light, expectedBase(Column::light)},
        {"dark", CoreFace::dark, expectedBase(Column::dark)},
        {"black", CoreFace::black, expectedBase(Column::black)},
        {"sharedLight", CoreFace::sharedLight,
         with(expectedBase(Column::light), {{"systemAppearance", "light"},
                                            {"name", "sharedLight"},
                                            {"background", kOpaqueLight},
                                            {"form.background", kOpaqueLight},
                                            {"header.background", kOpaqueLight},
                                            {"navigationBar.background", kOpaqueLight},
                                            {"form.cell.background", "RGB 247,246,244 / – / –"}})},
        {"vibrantLightOpaque", CoreFace::vibrantLightOpaque, vibrantLightOpaqueFields()},
        {"vibrantLight", CoreFace::vibrantLight, vibrant(Column::light)},
        {"lightWithDarkBar", CoreFace::lightWithDarkBar,
         with(expectedBase(Column::light), darkBarOf("RGB 100,99,97 / – / –"))},
        {"lightWithBlackBar", CoreFace::lightWithBlackBar,
         with(expectedBase(Column::light), darkBarOf("black / – / –"))},
        {"sharedDark", CoreFace::sharedDark,
         with(expectedBase(Column::dark), {{"systemAppearance", "dark"}, {"name", "sharedDark"}})},
        {"vibrantDarkOpaque", CoreFace::vibrantDarkOpaque, vibrantDarkOpaqueFields()},
        {"vibrantDark", CoreFace::vibrantDark, vibrant(Column::dark)},
    };
    for (const auto& c : cases)
        expectFields(c);
}

TEST_F(CoreFacePalettes, TheOpaqueSettingMakesTheVibrantBuildersOpaqueOnEachBuild) {
    platform::UserDefaults::standard()->set(true, "app.appearance.opaque");
    expectFields({"vibrantLight, opaque", CoreFace::vibrantLight, vibrantLightOpaqueFields()});
    expectFields({"vibrantDark, opaque", CoreFace::vibrantDark, vibrantDarkOpaqueFields()});

    platform::UserDefaults::standard()->set(false, "app.appearance.opaque");
    expectFields({"vibrantDark, not opaque", CoreFace::vibrantDark, vibrant(Column::dark)});
}

TEST_F(CoreFacePalettes, EachBuildIsANewFaceOfTheSameColours) {
    const auto first = CoreFace::lightWithDarkBar();
    const auto second = CoreFace::lightWithBlackBar();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->name, second->name) << "the black-bar face keeps the dark-bar face's name";
    EXPECT_NE(CoreFace::light(), CoreFace::light());
    EXPECT_EQ(CoreFace::light()->cell, CoreFace::light()->cell);
}

TEST(CoreFaceErrorColor, FollowsTheBrightnessOfTheBackground) {
    const auto lightRed = ui::Color::sRGB(255.0 / 255, 82.0 / 255, 78.0 / 255);
    const auto darkRed = ui::Color::sRGB(224.0 / 255, 56.0 / 255, 53.0 / 255);
    EXPECT_EQ(CoreFace::light()->errorColor(), darkRed);
    EXPECT_EQ(CoreFace::dark()->errorColor(), lightRed);
    EXPECT_EQ(CoreFace::black()->errorColor(), lightRed);

    auto face = CoreFace::light();
    face->background.color = ui::Color::grey(0.5);
    EXPECT_EQ(face->errorColor(), darkRed) << "exactly 0.5 counts as light";
    face->background.color = ui::Color::grey(0.4999);
    EXPECT_EQ(face->errorColor(), lightRed);
    face->background.color = ui::Color::sRGB(0.5, 0.1, 0.2);
    EXPECT_EQ(face->errorColor(), darkRed) << "an RGB background by its HSB brightness";
}

} // namespace
} // namespace tarvel::corekit
