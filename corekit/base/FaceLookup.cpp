/*
 * Finds a face by climbing. The two responder functions call each other along the next-responder
 * chain until a face holder answers; the layer lookup climbs superlayers until one has a view,
 * then continues in that view's chain.
 */
#include "corekit/base/FaceLookup.h"

#include "corekit/base/Roles.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace tarvel::corekit {

std::shared_ptr<CoreFace> face(const ui::Responder& responder) {
    if (const auto* holder = dynamic_cast<const roles::FaceHolder*>(&responder))
        return holder->face();
    return responderChainFace(responder);
}

std::shared_ptr<CoreFace> responderChainFace(const ui::Responder& responder) {
    // Asks through face() so that a holder further up can answer.
    if (auto next = responder.nextResponder())
        return face(*next);
    return CoreFace::current();
}

std::shared_ptr<CoreFace> face(const ui::Layer& layer) {
    if (const ui::View* view = layer.delegate())
        return face(static_cast<const ui::Responder&>(*view));
    if (auto parent = layer.superlayer())
        return face(*parent);
    return CoreFace::current();
}

} // namespace tarvel::corekit
