#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "article/ArticleContent.h"
#include "article/ArticleViewer.h"
#include "article/ArticleViewer_PullView.h"
#include "article/ArticleViewer_TitleView.h"
#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_View.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/tables/CoreScroller.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Transform3D.h"

namespace tarvel {

// The container of the old page's picture while a page change runs.
class ArticleViewer::OverLayer final : public corekit::CoreLayer {};

namespace {

using corekit::anim::AnimatableViewAnimator;
using corekit::anim::Animator;

// What the window showed of the page when the change began.
class PictureLayer final : public corekit::CoreLayer {
public:
    explicit PictureLayer(std::optional<ui::ImageRef> image) : m_image(std::move(image)) {}
    void drawInContext(ui::GraphicsContext& context) override {
        if (m_image)
            context.drawImage(**m_image, bounds());
    }

private:
    std::optional<ui::ImageRef> m_image;
};

using ui::QuietTransaction;

double offset(AnimationDirection direction, double height) {
    return (direction == AnimationDirection::next ? 1 : -1) * ArticleViewer::kTransitionOffset * height;
}

void setSublayerTransform(ui::View& view, const ui::Transform3D& transform) {
    view.setWantsLayer(true);
    view.layer()->setSublayerTransform(transform);
}

AnimatableViewAnimator textSpringOn(const std::shared_ptr<ui::AnimatableView>& object) {
    const auto spring = ArticleViewer::textSpring();
    AnimatableViewAnimator animator(object);
    animator.stiffness = spring.stiffness;
    animator.dampiness = spring.dampiness;
    return animator;
}

} // namespace

Animator::Configuration ArticleViewer::textSpring() {
    if (!Animator::Configuration::textContent())
        return Animator::Configuration::textContentOffSpring();
    // The preset is the disabled one while animations are suppressed.
    return Animator::Configuration::preset().content;
}

void ArticleViewer::retargetSublayerTransform(const std::shared_ptr<ui::View>& view, const ui::Transform3D& transform) {
    if (!view)
        return;
    if (const auto running = Animator::View::sublayerTransform3DAnimations().current(*view);
        running && running->isRunning()) {
        AnimatableViewAnimator spring(view);
        spring.stiffness = kRetargetStiffness;
        spring.setSublayerTransform3D(transform);
        return;
    }
    setSublayerTransform(*view, transform);
}

void ArticleViewer::setIsAnimating(bool animating) {
    m_isAnimating = animating;
    if (m_titleView)
        m_titleView->setIsAnimating(animating);
    if (const auto& scroller = scrollView()->verticalScroller())
        scroller->setHidden(animating);
}

void ArticleViewer::cancelAllAnimations(const std::shared_ptr<ui::AnimatableView>& object) {
    if (!object)
        return;
    using V = Animator::View;
    for (auto* map : {&V::alphaAnimations(), &V::transform3DAnimations(), &V::sublayerTransform3DAnimations(),
                      &V::geometryAnimations()})
        if (auto running = map->current(*object)) {
            running->cancel();
            map->remove(*object);
        }
}

void ArticleViewer::show(Content content, AnimationDirection direction, Block completion, bool enterReader) {
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    // With reader mode asked for, a placeholder is rendered while the readable page loads. It keeps the article's
    // link: the reader fetch takes it as the shown article's, and drops its result once another article is shown.
    std::optional<Content> article;
    if (enterReader) {
        article = std::move(content);
        content = Content{{ArticleContent::Key::enteringReader, "true"}};
        for (const char* key : {ArticleContent::Key::id, ArticleContent::Key::link})
            if (const auto found = article->find(key); found != article->end())
                content[key] = found->second;
    }
    beginTransition(content, direction, [weak, content, article, direction](std::int64_t token) {
        auto self = weak.lock();
        if (!self)
            return;
        // Rendering a record also resets the reader state: the placeholder forgets the previous article's.
        self->setContent(content, [weak, direction, token] {
            if (auto viewer = weak.lock())
                viewer->completeTransition(direction, token);
        });
        if (!article || token != self->transitionToken())
            return; // nothing to read, or another article is on its way in
        self->enterReader(direction, [weak, article = *article, direction](bool entered) {
            auto viewer = weak.lock();
            if (!viewer)
                return;
            if (entered)
                viewer->articleContentScript(article);
            else
                viewer->show(article, direction, {}, false); // the article itself, as if never asked
        });
    });
    if (completion)
        completion();
}

void ArticleViewer::beginTransition(std::optional<Content> titleContent, AnimationDirection direction,
                                    TransitionCompletion completion) {
    std::shared_ptr<ui::Layer> picture;
    {
        QuietTransaction transaction;
        picture = std::make_shared<PictureLayer>(snapshotImageWithScale(1.0));
        picture->setFrame(snapshotRect());
        picture->setOpaque(true);
        picture->setNeedsDisplay();
    }
    {
        QuietTransaction transaction;
        setIsAnimating(true);
        setInTransaction(true);
        ++m_token;
        // A pull under way belongs to the old page: the indicator goes with it.
        if (m_pull) {
            cancelAllAnimations(std::static_pointer_cast<ui::Layer>(m_pull));
            m_pull->setHidden(true);
        }
    }
    performTransition(std::move(titleContent), direction, std::move(completion), m_token, std::move(picture));
}

void ArticleViewer::performTransition(std::optional<Content> titleContent, AnimationDirection direction,
                                      TransitionCompletion completion, std::int64_t token,
                                      std::shared_ptr<ui::Layer> picture) {
    QuietTransaction transaction;
    const auto& webView = wkWebView();
    cancelAllAnimations(webView);
    cancelAllAnimations(m_titleView);
    scrollToTop([completion = std::move(completion), token] {
        if (completion)
            completion(token);
    });
    removeOverlay(m_overlay);
    // The page's content goes out of sight sideways while it changes.
    setSublayerTransform(*webView, ui::Transform3D::makeTranslation(bounds().width(), 0, 0));
    if (titleContent)
        m_titleContent = std::move(titleContent);
    updateTitleHeight(true);

    const double d = offset(direction, frame().height());
    setSublayerTransform(*m_titleView, ui::Transform3D::makeTranslation(0, d, 0));
    auto overlayLayer = std::make_shared<OverLayer>();
    overlayLayer->setOpaque(true);
    overlayLayer->setMasksToBounds(false);
    overlayLayer->setFrame(ui::Rect{bounds().origin, ui::Size{}});
    overlayLayer->addSublayer(picture);
    // In the title view's layer, so the picture and the incoming title move as one; placed where the old page was
    // seen, above everything else there.
    const double y =
        -(m_titleView->frame().minY() + m_titleView->layer()->sublayerTransform().m42) - kArticleWebViewInset;
    overlayLayer->setFrame(ui::Rect{overlayLayer->frame().minX(), y, 0, 0});
    overlayLayer->setZPosition(9);
    m_titleView->layer()->addSublayer(overlayLayer);

    textSpringOn(m_titleView).setSublayerTransform3D(ui::Transform3D::identity());
    m_overlay = overlayLayer;
    textSpringOn(picture).setAlpha(-0.2);
}

void ArticleViewer::completeTransition(AnimationDirection direction, std::int64_t token) {
    if (token != m_token)
        return;
    {
        QuietTransaction transaction;
        layoutPage(true, 0, true, false);
        const auto& webView = wkWebView();
        const double d = offset(direction, frame().height());
        setSublayerTransform(*webView, ui::Transform3D::makeTranslation(0, d, 0));

        std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
        auto body = textSpringOn(webView);
        body.completionHandler = [weak, overlay = m_overlay](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            self->removeOverlay(overlay);
            if (!self->m_inTransaction)
                self->setIsAnimating(false);
        };
        body.setSublayerTransform3D(ui::Transform3D::identity());

        AnimatableViewAnimator(webView).setAlpha(corekit::anim::cancelAnimationValue<double>());
        webView->setAlphaValue(0);
        AnimatableViewAnimator fade(webView);
        fade.stiffness = textSpring().stiffness / 2;
        fade.setAlpha(1);
        // The body's spring has taken its start; it is not moved sideways again, so it rises from below.
    }
    // The hold ends once the changes are in.
    setInTransaction(false);
}

void ArticleViewer::removeOverlay(const std::shared_ptr<ui::Layer>& layer) {
    if (!layer)
        return;
    cancelAllAnimations(layer);
    for (const auto& sublayer : layer->sublayers())
        cancelAllAnimations(sublayer);
    layer->removeFromSuperlayer();
    if (layer == m_overlay)
        m_overlay.reset();
}

void ArticleViewer::scrollToTop(Block then) {
    scrollView()->scrollToY(-scrollView()->adjustedContentInset().top, false);
    if (then)
        platform::MainQueue::async(std::move(then));
}

void ArticleViewer::contentDidLoad(Block completion) {
    if (!m_inTransaction)
        layoutPage(true, 0, true, false);
    if (completion)
        completion();
    m_initialContentLoaded = true;
    scrollToTop();
    // The indicator and the title block follow the new position at once, not at the next scroll.
    const auto& scroller = *scrollView();
    handleScroll(scroller.bounds(), scroller.contentSize().height);
}

void ArticleViewer::endTransition() {
    const auto& webView = wkWebView();
    cancelAllAnimations(webView);
    cancelAllAnimations(m_titleView);
    removeOverlay(m_overlay);
    if (webView) {
        setSublayerTransform(*webView, ui::Transform3D::identity());
        webView->setAlphaValue(1);
    }
    if (m_titleView)
        setSublayerTransform(*m_titleView, ui::Transform3D::identity());
    // A completion still on its way belongs to the page that is gone.
    ++m_token;
    if (m_isAnimating)
        setIsAnimating(false);
}

} // namespace tarvel
