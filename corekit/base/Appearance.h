#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "corekit/base/CoreFace.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

// One theme of the main window: the shared face (the current face of everything outside the columns, and the
// window's appearance) and a face for each of the five columns. Built whole, never changed, compared by identity.
// Thread: main.
class Appearance final {
public:
    // The raw value is the case name.
    enum class Name {
        automatic, // "auto": the automatic choice, never the name of a built appearance
        light,
        vibrantLight,
        opaqueLight,
        opaqueLightWithDarkBar,
        opaqueLightWithBlackBar,
        dark,
        vibrantDark,
        opaqueDark,
        tarvel,
        darkTarvel,
        black,
    };
    static std::string_view rawValue(Name name);
    static std::optional<Name> nameFromRawValue(std::string_view raw); // exactly the twelve names

    static inline constexpr std::string_view kDidChangeNotification = "Appearance.didChangeNotification";

    using FaceRef = std::shared_ptr<CoreFace>;
    static std::shared_ptr<Appearance> create(Name name, FaceRef shared, FaceRef users, FaceRef streams, FaceRef items,
                                              FaceRef article, FaceRef browser);
    // A new appearance of the name's composition, every face built anew; none for automatic.
    static std::shared_ptr<Appearance> make(Name name);
    static std::shared_ptr<Appearance> light();
    static std::shared_ptr<Appearance> opaqueLight();
    static std::shared_ptr<Appearance> dark();
    static std::shared_ptr<Appearance> tarvel();
    static std::shared_ptr<Appearance> opaqueDark();
    static std::shared_ptr<Appearance> black();
    // Vibrant dark sidebars (users, streams) beside content faces of one builder in the given system appearance.
    static std::shared_ptr<Appearance> makeWithDarkSidebars(FaceRef (*shared)(), FaceRef (*content)(),
                                                            ui::SystemAppearance systemAppearance, Name name);
    // The shared dark face beside five content faces of one builder, all in the dark system appearance.
    static std::shared_ptr<Appearance> makeUniform(FaceRef (*content)(), Name name);

    // The appearance last made current; first read, light or dark by the application's appearance.
    static std::shared_ptr<Appearance> current();
    // Replaces the current appearance and the current face at once; "Appearance.didChangeNotification" follows on
    // a later turn of the main queue, after the caller has handed out the column faces.
    static void setCurrent(std::shared_ptr<Appearance> appearance);
    static void postDidChange();

    // The window's appearance: dark for the two sidebar themes and the dark- or black-barred light ones (their
    // shared face is light), else the shared face's.
    std::optional<ui::SystemAppearance> systemAppearance() const;

    // A 28-point circle of the theme for a theme value ("app.appearance"), ringed in the face's text colour, at
    // the current backing scale. Values up to 9 are the automatic choice, drawn half dark and half light.
    static ui::ImageRef swatchImage(int value, const CoreFace& face);
    // Into the context's clip box.
    static void drawSwatch(ui::GraphicsContext& context, const CoreFace& face, bool split,
                           const Appearance& appearance);

    Appearance(const Appearance&) = delete;
    Appearance& operator=(const Appearance&) = delete;

    const Name name;
    const FaceRef shared, users, streams, items, article, browser;

private:
    Appearance(Name name, FaceRef shared, FaceRef users, FaceRef streams, FaceRef items, FaceRef article,
               FaceRef browser);
};

} // namespace tarvel::corekit
