#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace tarvel::ui {

class View;

// The application's tile in the desktop's dock or launcher: a badge label, or a content view drawn in place of the
// plain icon. The desktop decides how either is shown. Thread: main.
class LauncherBadgeTile {
public:
    // The text the desktop shows, and the number it stands for: launchers carry numbers, windows texts.
    struct BadgeLabel {
        std::string text;
        std::int64_t count = 0;
        bool operator==(const BadgeLabel&) const = default;
    };
    // What a content view with a badge of its own answers, so that a desktop drawing its own badges can show it.
    class CountedContent {
    public:
        virtual ~CountedContent() = default;
        virtual std::int64_t badgeCount() const = 0;
    };

    virtual ~LauncherBadgeTile() = default;

    // The application's tile: the launcher entry until another one is installed (the shell's, or a test's).
    static std::shared_ptr<LauncherBadgeTile> shared();
    static void setShared(std::shared_ptr<LauncherBadgeTile> tile); // none: the launcher entry again

    virtual Size size() const = 0;
    virtual std::shared_ptr<View> contentView() const = 0;
    // The view takes the tile's size; none shows the plain icon.
    virtual void setContentView(std::shared_ptr<View> view) = 0;
    virtual const std::optional<BadgeLabel>& badgeLabel() const = 0;
    virtual void setBadgeLabel(std::optional<BadgeLabel> label) = 0;
    // Draws the content view again; the tile shows nothing new of it before.
    virtual void display() = 0;
};

} // namespace tarvel::ui
