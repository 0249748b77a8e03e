#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

namespace roles {
class Control;
}

// The complete set of colours of one area of the window in one appearance: texts, background, controls by state,
// bars, forms, list rows and headers, the article page. Shared by the views that draw with it and compared by
// identity: two builds of the same palette are two different faces, which is how lists tell a real change. Every
// field is public and mutable, because the variant builders overwrite single fields of a fresh base face.
// Thread: main.
class CoreFace final {
public:
    // Visual-effect materials by the raw value the host maps.
    struct Material {
        static constexpr std::int64_t titleBar = 3;
        static constexpr std::int64_t selection = 4;
        static constexpr std::int64_t sidebar = 7;
        static constexpr std::int64_t contentBackground = 18;
        static constexpr std::int64_t underPageBackground = 22;
    };

    // Without a material the area is painted in `color`; with one it shows that material, `overlay` laid over it.
    struct Background {
        ui::Color color;
        std::optional<ui::Color> overlay;
        std::optional<std::int64_t> material;
        bool operator==(const Background&) const = default;
    };
    struct Button {
        ui::Color normal, highlighted, selected, disabled;
        bool operator==(const Button&) const = default;
    };
    struct Bar {
        Background background;
        ui::Color separator; // between bar and content
        Button button;
        ui::Color title, text, image;
        bool operator==(const Bar&) const = default;
    };
    struct Form {
        struct Cell {
            Background background;
            ui::Color overlayHover;  // over a row under the pointer
            ui::Color overlayActive; // over a row being pressed
            bool operator==(const Cell&) const = default;
        };
        Background background;
        Cell cell;
        bool operator==(const Form&) const = default;
    };
    // Emphasized: the row's window is key and the row lies in the window's emphasized responder.
    struct CellBackground {
        Background emphasized, unemphasized;
        bool operator==(const CellBackground&) const = default;
    };
    // For a row neither selected nor highlighted, for one that is and is emphasized, and for one that is not.
    struct CellContent {
        ui::Color normal, selected, unemphasizedSelected;
        bool operator==(const CellContent&) const = default;
    };
    struct CellButton {
        Button normal, selected, unemphasizedSelected;
        bool operator==(const CellButton&) const = default;
    };
    struct Cell {
        CellBackground selectedBackground;
        ui::Color separator;
        CellContent title, text, headerLeading, headerTrailing, image;
        CellButton button;
        bool operator==(const Cell&) const = default;
    };
    // The pointer states of an element of the article page.
    struct Link {
        ui::Color normal, hover, active;
        bool operator==(const Link&) const = default;
    };
    struct Content {
        struct Head {
            Link title, text, background;
            bool operator==(const Head&) const = default;
        };
        struct Links {
            Link text, background;
            bool operator==(const Links&) const = default;
        };
        struct Pre {
            ui::Color text, background;
            bool operator==(const Pre&) const = default;
        };
        Head head;
        ui::Color text, bold, caption;
        Links link;
        Pre pre;
        bool operator==(const Content&) const = default;
    };

    // Printed into image-cache keys and compared by lists; the raw value is the case name.
    enum class Name {
        light,
        tintedLight,
        sharedLight,
        vibrantLight,
        tintedVibrantLight,
        tintedLightDarkBar,
        tintedLightBlackBar,
        dark,
        tintedDark,
        sharedDark,
        vibrantDark,
        tintedVibrantDark,
        black
    };
    static std::string_view rawValue(Name name);
    static std::optional<Name> nameFromRawValue(std::string_view raw); // exactly the thirteen names, case-sensitive

    // Every field, in order; there is no empty face.
    static std::shared_ptr<CoreFace> create(std::optional<ui::SystemAppearance> systemAppearance, Name name,
                                            std::shared_ptr<CoreFace> secondaryFace, ui::Color title, ui::Color text,
                                            Background background, Button button, Bar navigationBar, Bar toolbar,
                                            Form form, Cell cell, Bar header, Content content);
    CoreFace(const CoreFace&) = delete;
    CoreFace& operator=(const CoreFace&) = delete;

    // The face at the end of every responder chain. Its first read (or the first after it was set to none) builds
    // the light face with the light system appearance when the application's appearance is light, else the dark
    // face with the dark one.
    static std::shared_ptr<CoreFace> current();
    static void setCurrent(std::shared_ptr<CoreFace> face);
    // Where that first read learns the application's appearance; the host sets it. Unset, it reads light.
    static void setApplicationAppearanceSource(std::function<ui::SystemAppearance()> source);
    static ui::SystemAppearance applicationAppearance();

    // The base faces, from the light, dark and black palettes, their system appearance left to the caller.
    static std::shared_ptr<CoreFace> light();
    static std::shared_ptr<CoreFace> dark();
    static std::shared_ptr<CoreFace> black();
    // The variants of one area of an appearance, each a new face.
    static std::shared_ptr<CoreFace> sharedLight();
    static std::shared_ptr<CoreFace> vibrantLightOpaque();
    static std::shared_ptr<CoreFace> vibrantLight(); // opaque when "app.appearance.opaque" is set
    static std::shared_ptr<CoreFace> lightWithDarkBar();
    static std::shared_ptr<CoreFace> lightWithBlackBar();
    static std::shared_ptr<CoreFace> sharedDark();
    static std::shared_ptr<CoreFace> vibrantDarkOpaque();
    static std::shared_ptr<CoreFace> vibrantDark(); // opaque when "app.appearance.opaque" is set

    // The red of failed rows and their buttons, lighter on dark backgrounds; made anew on each read.
    ui::Color errorColor() const;

    // A control's colour by its state (disabled, then highlighted, then selected, else normal) from the button set
    // of where it sits: a row's first, else a bar's when its bar view is inside a bar, else the face's own.
    ui::Color buttonColor(const roles::Control& control) const;

    std::optional<ui::SystemAppearance> systemAppearance;
    Name name;
    std::shared_ptr<CoreFace> secondaryFace; // no builder sets it and nothing reads it
    ui::Color title;                         // primary text on the area's background
    ui::Color text;                          // secondary text
    Background background;
    Button button; // controls outside rows and bars
    Bar navigationBar;
    Bar toolbar;
    Form form;
    Cell cell;
    Bar header; // list section headers and the list search field
    Content content;

private:
    CoreFace(std::optional<ui::SystemAppearance> systemAppearance, Name name, std::shared_ptr<CoreFace> secondaryFace,
             ui::Color title, ui::Color text, Background background, Button button, Bar navigationBar, Bar toolbar,
             Form form, Cell cell, Bar header, Content content);
};

} // namespace tarvel::corekit

template <> struct std::hash<tarvel::corekit::CoreFace::Background> {
    // The colour, then a presence flag and the overlay, then a presence flag and the material.
    std::size_t operator()(const tarvel::corekit::CoreFace::Background& background) const;
};
