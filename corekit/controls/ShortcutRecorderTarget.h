#pragma once

namespace tarvel::corekit {

// The control that records a keyboard shortcut while it is first responder (the forms' shortcut recorder): the
// application object hands it every key-down first, menu key equivalents included, so that it can record them.
class ShortcutRecorderTarget {
public:
    virtual ~ShortcutRecorderTarget() = default;
};

} // namespace tarvel::corekit
