#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/Roles.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"

namespace tarvel::test {

// An item whose traits a test sets.
class TraitItem final : public corekit::nav::CoreBarItem {
public:
    // Only the width goes through the base item. The three traits are read afresh at each call, so
    // a test can change them between two layouts; by default the item neither covers nor shrinks
    // and reports no content width.
    TraitItem(std::string identifier, double itemWidth) : CoreBarItem(std::move(identifier)) { setWidth(itemWidth); }
    bool coversWholeBar() const override { return covers; }
    bool canBeFlexibleIfNeeded() const override { return shrinks; }
    std::optional<double> contentWidth() const override { return content; }
    bool covers = false;
    bool shrinks = false;
    std::optional<double> content;
};

// A column that builds the items a test gives it and records the items offered to it.
class ItemColumn final : public corekit::nav::CoreSizeableViewController {
public:
    using Maker = std::function<std::shared_ptr<corekit::nav::CoreBarItem>(const std::string&)>;
    static std::shared_ptr<ItemColumn> create(std::string id, double width = 300) {
        // The id and width are filled in after construction, so a column made without create has
        // an empty id.
        auto column = std::make_shared<ItemColumn>();
        column->m_id = std::move(id);
        column->m_width = width;
        return column;
    }
    std::string id() const override { return m_id; }
    double width() const override { return m_width; }
    // Stored as given, without clamping to the minimum or maximum, so a test reads back exactly
    // what was written.
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return 0; }
    double maxWidth() const override { return kFlexibleWidth; }
    // Answered from a field, so a test can set the visible spacing without any table or scrolling.
    double visibleSpacingTop() const override { return spacingTop; }
    bool shouldCollapseBars() const override { return collapses; }
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override {
        // Logged before the lookup, so identifiers without a maker show up too, and repeated
        // requests appear once for each call.
        asked.push_back(identifier);
        auto maker = makers.find(identifier);
        // An identifier without a maker gives no item. The maker receives the identifier, so one
        // function can serve several entries; an entry holding an empty function would throw when
        // called.
        return maker == makers.end() ? nullptr : maker->second(identifier);
    }
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override {
        // Logged whatever the answer will be, so a test can set answers to false and still see
        // that the item was offered. The list keeps every identifier in order, while lastSender
        // holds only the latest sender.
        performed.push_back(item.identifier());
        lastSender = sender;
        return answers;
    }

    std::unordered_map<std::string, Maker> makers;
    std::vector<std::string> asked;
    std::vector<std::string> performed;
    std::any lastSender;
    bool answers = true;
    double spacingTop = 0;
    bool collapses = false;

private:
    std::string m_id;
    double m_width = 300;
};

// A bar view controller that counts the relayouts its items ask for.
class FakeBarViewController final : public corekit::nav::CoreNavigationViewController::BarViewController {
public:
    using BarViewController::BarViewController;
    // Only counts: the base's relayout is not run, so a request can be checked without its
    // effects.
    void relayoutItems() override { ++relayouts; }
    int relayouts = 0;
};

// Stand-ins for a bar and one of its segments, as far as the items ask: the kind of bar and its item height.
template <typename Kind> class TestBarOf final : public corekit::CoreKitView, public Kind {
public:
    using CoreKitView::CoreKitView;
    // Both kinds of bar answer the same fixed height, and Kind must declare this method for the
    // override to compile.
    double itemHeight() const override { return 34; }
};
using TestNavigationBar = TestBarOf<corekit::roles::NavigationBar>;
using TestToolbar = TestBarOf<corekit::roles::Toolbar>;
class TestBarSegment final : public corekit::CoreKitView, public corekit::roles::BarView {
public:
    using CoreKitView::CoreKitView;
};

inline std::shared_ptr<FakeBarViewController>
makeBarController(const std::shared_ptr<corekit::nav::CoreBar>& bar,
                  const std::vector<std::shared_ptr<ItemColumn>>& columns,
                  corekit::nav::CoreNavigationViewController::IdGroups identifiers = {}) {
    // Converts the columns to the base type in the given order, so children and groups correspond
    // by position.
    corekit::nav::CoreNavigationViewController::Children children(columns.begin(), columns.end());
    // Without groups each column gets an empty one: three columns give three empty groups. A list
    // that is passed in is used as it stands and is not padded to the number of columns.
    if (identifiers.empty())
        identifiers.resize(columns.size());
    return std::make_shared<FakeBarViewController>(bar, children, std::move(identifiers), nullptr);
}

} // namespace tarvel::test
