#pragma once

namespace tarvel::ui {

// What the responder chain hands on for a gesture in progress; the toolkit's recognisers derive from it, so the
// chain's messages can name a gesture without naming the layers above. Thread: main.
class GestureRecognizer {
public:
    virtual ~GestureRecognizer() = default;
};

} // namespace tarvel::ui
