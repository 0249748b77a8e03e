#pragma once

#include <memory>

#include "corekit/base/CoreFace.h"

namespace tarvel::ui {
class Layer;
class Responder;
} // namespace tarvel::ui

// The face every responder and layer answers. Faces are looked up on each use: only a view or controller that was
// given a face holds one. Thread: main (a toolkit view off main follows its responder chain only).
namespace tarvel::corekit {

// A face holder's own lookup, else the face of the next responder; CoreFace::current() at the end of the chain.
std::shared_ptr<CoreFace> face(const ui::Responder& responder);
// What a responder without a face of its own answers: its next responder's face, else the current face.
std::shared_ptr<CoreFace> responderChainFace(const ui::Responder& responder);
// The face of the view the layer backs, else its superlayer's, else the current face.
std::shared_ptr<CoreFace> face(const ui::Layer& layer);

} // namespace tarvel::corekit
