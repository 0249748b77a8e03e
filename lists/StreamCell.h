#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "appcore/AppState.h"
#include "corekit/controls/CoreShapeButton.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Counter.h"
#include "store/Stream_Object.h"
#include "store/Stream_Observer.h"

namespace tarvel::lists {

// The base of the sidebar's rows: the subscription rows and the section headers.
class StreamBaseCell : public corekit::tables::CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    // A sidebar row's name and states follow its counts, the filter, the settings and its disclosure button, which
    // reach it through observers of their own: read every time (the sidebar's rows are few).
    bool accessibilityNotesChanges() const override { return false; }
};

// A feed, folder, tag or saved search of the sidebar: the favicon (or a drawn symbol, or a folder's disclosure
// triangle), the title and the count under the current filter at the trailing edge. The row keeps itself current
// through its stream's observer, the icon announcements and a filter observer, each of which holds it weakly.
// Every item change or reuse starts a new generation; a callback of an older one changes nothing, so a late answer
// for the stream the row showed before never reaches the stream it shows now. Thread: main.
class StreamCell : public StreamBaseCell {
public:
    static inline const ui::Action buttonAction{"cellButtonAction:"};
    static constexpr double kImageSpacing = 5;

    StreamCell(corekit::tables::CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    const std::shared_ptr<corekit::CoreShapeButton>& button() const { return m_button; }
    const std::optional<Stream::Object>& item() const { return m_item; }
    // An equal item (same identity) changes nothing.
    virtual void setItem(std::optional<Stream::Object> item);
    const std::shared_ptr<Stream::Observer>& stream() const { return m_stream; }
    const std::optional<Counter::Counts>& counts() const { return m_counts; }
    const std::optional<std::string>& link() const { return m_link; }
    void setLink(std::optional<std::string> link);
    std::uint64_t generation() const { return m_generation; }

    // A feed inside an expanded folder is indented by one icon step; nothing outside the in-place folder layout.
    virtual double indentation() const;
    virtual void filterDidChange();
    // An icon was stored for the address: asked for again when it is this row's site.
    virtual void imageDidBecomeAvailable(const std::string& urlString);
    // The observer's title, link and counts, when it still is this row's stream; an invalidated observer (its
    // stream deleted) leaves the row as it was.
    virtual void streamDidChange(const std::shared_ptr<Stream::Observer>& observer);
    // The count text under the current filter and the hide settings; empty below 1.
    virtual std::string cstring() const;
    // What the row draws at its trailing edge: the count, after a mark while the feed's last fetch failed.
    std::string trailingText() const;
    bool fetchFailed() const { return m_fetchFailed; }
    // Reads whether the feed's last fetch failed again: the stored error changes in place, which the stream's
    // observer does not hear of, so the sidebar asks as a sync moves on.
    void refreshFetchFailed();
    virtual ui::Color countColor() const;
    // "Tech, 541 unread": the title and the count the row shows, with what it counts.
    std::string accessibilityName() const override;
    // A folder with its disclosure shown reads as expanded or collapsed, as its triangle shows.
    unsigned accessibilityStates() const override;

    ui::Size imageSize() const override;
    double imageSpacing() const override { return kImageSpacing; }
    ui::Rect contentRect(ui::Rect bounds) const override;
    void drawImage(const ui::Image& image, std::optional<ui::Color> backgroundColor, ui::Rect rect) override;
    void drawImagePlaceholder(ui::Rect rect) override;
    void drawContent(ui::Rect dirtyRect) override;
    std::optional<std::int64_t> displayHash() const override;
    void setTitle(std::optional<std::string> value) override;
    void prepareForReuse() override;
    void faceDidChange() override;
    void invalidateDisplay() override;
    using StreamBaseCell::setNeedsDisplay;
    void setNeedsDisplay() override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void finishInit() override;

    // The icon cache's answers, which hold the row weakly: imageDidLoad compares the address exactly, iconDidLoad
    // by key; both drop an answer for another face than the sidebar's current one or another generation.
    static void imageDidLoad(const std::weak_ptr<StreamCell>& cell, std::uint64_t generation,
                             const std::shared_ptr<corekit::CoreFace>& face, const std::string& urlString,
                             const ui::ImageRef& image);
    static void iconDidLoad(const std::weak_ptr<StreamCell>& cell, std::uint64_t generation,
                            const std::shared_ptr<corekit::CoreFace>& face, const std::string& urlString,
                            const ui::ImageRef& image);

protected:
    // The item change steps of this row, with the previous item; subclasses add theirs after.
    virtual void itemDidChange(const std::optional<Stream::Object>& old);
    // Sets the counts, redrawing when the count text changed.
    void setCounts(std::optional<Counter::Counts> counts);
    void requestFavicon(const std::string& urlString, bool byKey);
    void drawCount(ui::Rect bounds);
    std::weak_ptr<StreamCell> weakSelf();
    static bool isBlankText(const std::string& text);

    double m_countWidth = 0;

private:
    void updateButton();
    void observeNotifications();
    void drawSavedSearchIcon(ui::Rect rect);
    void drawTagIcon(ui::Rect rect);
    ui::Path disclosurePath(double h) const;

    std::shared_ptr<corekit::CoreShapeButton> m_button;
    app::ObserverToken m_filterObserverToken;
    platform::NotificationCenter::Observation m_imageObservation;
    std::shared_ptr<Stream::Observer> m_stream;
    std::optional<Stream::Object> m_item;
    std::optional<Counter::Counts> m_counts;
    bool m_fetchFailed = false;
    std::optional<std::string> m_link;
    std::uint64_t m_generation = 0;
};

// The spring of the views and lists preset (the Disabled one while animations are switched off) as a shape
// button's stiffness and damping adjustment.
void applyListSpring(corekit::CoreShapeButton& button);

} // namespace tarvel::lists
