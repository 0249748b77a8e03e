#pragma once

#include <functional>
#include <memory>

namespace tarvel {
class Item;
} // namespace tarvel

namespace tarvel::app {

// The reading pane as the root controller and the lists see it. Thread: main; the articles are main's database's.
class ArticlePaneColumn {
public:
    virtual ~ArticlePaneColumn() = default;

    virtual std::shared_ptr<Item> item() const = 0; // the article shown, none for the placeholder
    // Shows the article (the placeholder for none) as the current one.
    virtual void itemDidChangeTo(const std::shared_ptr<Item>& item, int selectionDirection, bool restoring) = 0;
    // Shows the article once the viewer is ready, marked as restored; false (and nothing) for none.
    virtual bool restore(const std::shared_ptr<Item>& item) = 0;
    // Brings the "article" column into view.
    virtual void reveal() = 0;
    virtual void selectNext(bool wrap) = 0;
    // Space pressed in another column: the article pages down (direction 1) or up, and moves on at its end, as
    // Space in the article does. False (and nothing) for a pane without an article.
    virtual bool pageBySpace(int /*direction*/) { return false; }

    // Opening an article by id hides the viewer's intermediate content: alpha 0.02 while the columns switch, then
    // back to 1 (animated with the viewer's spring). A pane without a viewer ignores it.
    virtual void setViewerAlpha(double /*alpha*/, bool /*animated*/) {}
    // Calls `answered` once the viewer's page has answered a ping and the viewer is ready for an article; a pane
    // without a page answers at once. May never answer: the caller keeps its own time-out.
    virtual void pingViewer(std::function<void()> answered) { answered(); }
};

} // namespace tarvel::app
