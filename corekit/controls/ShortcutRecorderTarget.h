#pragma once

namespace tarvel::corekit {

// The control that records a keyboard shortcut while it is first responder (the forms' shortcut recorder): the
// application object hands it every key-down first, menu key equivalents included, so that it can record them; only
// while it records, so that between recordings Ctrl+W and the other commands work with the focus on it.
class ShortcutRecorderTarget {
public:
    virtual ~ShortcutRecorderTarget() = default;
    virtual bool isRecordingShortcut() const = 0;
};

} // namespace tarvel::corekit
