#include <algorithm>
#include <stdexcept>
#include <utility>

#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace tarvel::corekit::nav {
namespace {

using Layout = CoreNavigationViewController::Layout;
using Children = CoreNavigationViewController::Children;
using IdGroups = CoreNavigationViewController::IdGroups;
using Record = Layout::Data::Controller;

// A group of ids as the current children: a former child still in the id map has no column record and is left out,
// as is an id that names no child.
Children resolve(const std::vector<std::string>& ids, const Layout::Data& data) {
    Children group;
    for (const auto& id : ids)
        if (const auto* record = data.record(id))
            group.push_back((*record)->ctrl);
    return group;
}

std::vector<Children> resolveAll(const IdGroups& groups, const Layout::Data& data) {
    std::vector<Children> resolved;
    resolved.reserve(groups.size());
    for (const auto& ids : groups)
        resolved.push_back(resolve(ids, data));
    return resolved;
}

bool contains(const Children& group, const CoreNavigationViewController::Child& child) {
    return std::find(group.begin(), group.end(), child) != group.end();
}

// Each child's record as the id map has it, looked up once per update: the width and pin passes ask for the
// records of the same few children again and again.
class Records {
public:
    Records(const Children& children, const Layout::Data& data) : m_children(children) {
        m_records.reserve(children.size());
        // In child order, one per child, unless two children share an id and with it a record.
        const bool inOrder =
            data.controllers.size() == children.size() && data.controllersArray.size() == children.size();
        for (size_t i = 0; i < children.size(); ++i)
            m_records.push_back(inOrder ? data.controllersArray[i].get()
                                        : data.controllers.at(children[i]->id()).get()); // every child has one
    }
    Record& of(const CoreNavigationViewController::Child& child) const {
        for (size_t i = 0; i < m_children.size(); ++i)
            if (m_children[i] == child)
                return *m_records[i];
        throw std::out_of_range("not a child of the update");
    }

private:
    const Children& m_children;
    std::vector<Record*> m_records;
};

void setWidths(const Children& children, const std::vector<Children>& groups, const Layout::Data& data,
               const Records& records) {
    for (const auto& c : children)
        if (!c->isFlexible())
            records.of(c).width = c->width();
    for (const auto& c : children) {
        if (!c->isFlexible())
            continue;
        double candidate = data.visibleWidth; // in no group: the whole visible width
        for (const auto& group : groups) {
            if (!contains(group, c))
                continue;
            candidate = data.visibleWidth; // the last group holding it decides
            for (const auto& member : group)
                if (member != c)
                    candidate -= records.of(member).width;
        }
        records.of(c).width = candidate;
    }
    // A column below its minimum takes the deficit from its group neighbours, down to their own minimums; what they
    // cannot give makes the strip wider than the view.
    for (const auto& c : children) {
        Record& record = records.of(c);
        if (record.width >= c->minWidth())
            continue;
        const double deficit = c->minWidth() - record.width;
        record.width = c->minWidth();
        for (const auto& group : groups) {
            if (!contains(group, c))
                continue;
            double needed = deficit;
            for (const auto& member : group) {
                if (needed <= 0)
                    break;
                if (member == c)
                    continue;
                Record& neighbour = records.of(member);
                const double given = std::min(neighbour.width - member->minWidth(), needed);
                if (given > 0) {
                    neighbour.width -= given;
                    needed -= given;
                }
            }
        }
    }
}

// The ids of each group that are among the names, in the group's order; groups left empty go.
IdGroups presentGroups(const IdGroups& groups, const std::vector<std::string>& names) {
    IdGroups present;
    for (const auto& group : groups) {
        std::vector<std::string> kept;
        for (const auto& id : group)
            if (std::find(names.begin(), names.end(), id) != names.end())
                kept.push_back(id);
        if (!kept.empty())
            present.push_back(std::move(kept));
    }
    return present;
}

} // namespace

void Layout::update(bool force, std::optional<double> target) {
    auto nav = navigationViewController.lock();
    if (!nav)
        return;
    const Children children = nav->viewControllers();
    const IdGroups pinGroupIds = nav->pinGroups();
    std::vector<std::string> names;
    names.reserve(children.size());
    for (const auto& child : children) {
        names.push_back(child->id());
        ctrlForId[names.back()] = child;
    }

    // A record held by nothing else starts again in place; otherwise the previous pass's records stay until the
    // bars have taken over their item records.
    std::shared_ptr<Data> previousData;
    const bool renewed = data && data.use_count() == 1 && data->renew(children, names, target);
    if (!renewed) {
        previousData = std::exchange(data, std::make_shared<Data>(target));
        data->previousPassReleased = previousData && previousData.use_count() == 1;
        data->controllers.reserve(children.size()); // no rehash while the records go in
        data->controllersArray.reserve(children.size());
        data->ids.reserve(children.size());
        for (size_t i = 0; i < children.size(); ++i)
            data->addController(children[i], names[i]);
    }
    data->layout = weak_from_this();
    data->insertingViewController = insertingViewControllerOnNextLayout;
    data->removingViewController = removingViewControllerOnNextLayout;
    std::vector<Children> groups = resolveAll(pinGroupIds, *data);

    // The pins follow from the children, the groups and a pending removal alone; with all three as the last update
    // found them (the same children: the record started over) only their offsets change.
    const bool samePins = renewed && groups == m_pinGroups && data->removingViewController == m_pinsRemoving &&
                          !pins.empty() && pins.size() == pinnableViewControllers.size();
    if (!samePins) {
        pins.clear();
        pinnableViewControllers.clear();
    }
    while (!ctrlForPin.empty()) {
        auto node = ctrlForPin.extract(ctrlForPin.begin());
        node.mapped() = nullptr; // a spare node keeps no column alive
        m_spareHeadNodes.push_back(std::move(node));
    }
    // Each head's offset is written again; a map with more entries than heads is made again.
    const bool pinOffsetsInPlace = samePins && pinForCtrl.size() == pins.size();
    if (!pinOffsetsInPlace)
        pinForCtrl.clear();
    const auto& view = nav->view();
    view->setWantsLayer(true);
    data->visibleWidth = view->layer()->frame().width();
    data->width = 0;

    if (!children.empty()) {
        const Records records(children, *data);
        setWidths(children, groups, *data, records);
        double x = 0;
        size_t pinned = 0; // pins headed so far
        for (size_t i = 0; i < children.size(); ++i) {
            const auto& c = children[i];
            Record& record = records.of(c);
            record.fullWidth = record.width;
            const double w = record.width;
            data->width += w;
            const bool grouped = std::any_of(groups.begin(), groups.end(), [&](auto& g) { return contains(g, c); });
            if (!grouped) {
                if (!samePins) {
                    pinnableViewControllers.push_back(c);
                    pins.emplace_back(Children{c}, *this);
                }
                ++pinned;
                setHead(x, c);
                pinForCtrl[names[i]] = x;
            }
            for (const auto& group : groups) {
                if (!grouped || group.empty() || group.front() != c)
                    continue;
                if (!samePins) {
                    pinnableViewControllers.push_back(c);
                    pins.emplace_back(group, *this);
                }
                const Pin& pin = pins[pinned++];
                double offset = x;
                for (const auto& hidden : pin.hiddenViewControllers)
                    offset += records.of(hidden).width;
                setHead(offset, c);
                pinForCtrl[names[i]] = offset;
                break; // a column heading two groups heads only the earlier one
            }
            x += w;
        }
    }
    if (pinOffsetsInPlace && pinForCtrl.size() != pins.size())
        std::erase_if(pinForCtrl, [&](const auto& entry) { // ids that head no pin any more
            return std::none_of(pinnableViewControllers.begin(), pinnableViewControllers.end(),
                                [&](const Child& head) { return head->id() == entry.first; });
        });
    m_pinGroups = std::move(groups);
    m_pinsRemoving = data->removingViewController;

    const bool sameNames = names == previousViewControllerNames;
    rebuildBarsIfNeeded(*nav, force, names, sameNames, true);
    rebuildBarsIfNeeded(*nav, force, names, sameNames, false);
    data->previousNavigationBars.clear(); // what no bar took over goes
    data->previousToolbars.clear();
    // The children hold every column alive here.
    for (const auto& bar : navigationBarControllers)
        bar->forEachColumn([&](CoreSizeableViewController& c, const auto&) { c.setNavigationBarController(bar); });
    for (const auto& bar : toolbarControllers)
        bar->forEachColumn([&](CoreSizeableViewController& c, const auto&) { c.setToolbarController(bar); });

    insertingViewControllerOnNextLayout = nullptr;
    removingViewControllerOnNextLayout = nullptr;
}

// As ctrlForPin[offset] = head, in a spare node when there is one.
void Layout::setHead(double offset, const Child& head) {
    if (auto found = ctrlForPin.find(offset); found != ctrlForPin.end()) {
        found->second = head;
        return;
    }
    if (m_spareHeadNodes.empty()) {
        ctrlForPin.emplace(offset, head);
        return;
    }
    auto node = std::move(m_spareHeadNodes.back());
    m_spareHeadNodes.pop_back();
    node.key() = offset;
    node.mapped() = head;
    ctrlForPin.insert(std::move(node));
}

// One kind of bar: its segments made again when something they show changed, then registered with the record.
void Layout::rebuildBarsIfNeeded(const CoreNavigationViewController& nav, bool force,
                                 const std::vector<std::string>& names, bool sameNames, bool navigationBars) {
    const Children& children = nav.viewControllers();
    IdGroups& previousSets = navigationBars ? previousUnifiedNavgationBarSets : previousUnifiedToolbarSets;
    IdGroups& previousIdentifiers =
        navigationBars ? previousNavigationBarItemIdentifiers : previousToolbarItemIdentifiers;
    auto& controllers = navigationBars ? navigationBarControllers : toolbarControllers;
    const auto identifiersOf = [navigationBars](const CoreSizeableViewController& c) {
        return navigationBars ? c.navigationBarItemIdentifiers() : c.toolbarItemIdentifiers();
    };
    const auto hasBar = [navigationBars](const CoreSizeableViewController& c) {
        return navigationBars ? c.hasNavigationBar() : c.hasToolbar();
    };

    IdGroups unified =
        presentGroups(navigationBars ? nav.unifiedNavigationBarGroups() : nav.unifiedToolbarGroups(), names);
    bool changed = !sameNames || unified != previousSets;
    // Each child's lists go where the last update kept them, so lists as before cost a comparison, not a copy.
    if (previousIdentifiers.size() != children.size()) {
        previousIdentifiers.resize(children.size());
        changed = true;
    }
    for (size_t i = 0; i < children.size(); ++i)
        if (auto lists = identifiersOf(*children[i]); lists != previousIdentifiers[i]) {
            previousIdentifiers[i] = std::move(lists);
            changed = true;
        }

    const auto& bar = navigationBars ? nav.navigationBar() : nav.toolbar();
    BarsBuilt& built = navigationBars ? m_navigationBarsBuilt : m_toolbarsBuilt;
    // Forced over what the controllers were made from (the same children, which of them have this bar, the same
    // names, groups and lists): the rebuild would keep every controller in its place, so each is built again there.
    const auto sameAsBuilt = [&] {
        if (built.bar != bar.get() || built.columns.size() != children.size() ||
            built.controllers.size() != controllers.size())
            return false;
        for (size_t i = 0; i < children.size(); ++i)
            if (built.columns[i] != children[i].get() || built.hasBar[i] != hasBar(*children[i]))
                return false;
        for (size_t i = 0; i < controllers.size(); ++i)
            if (built.controllers[i] != controllers[i].get() || !controllers[i]->hasAllColumns())
                return false;
        return true;
    };
    if (force && !changed && sameAsBuilt()) {
        for (const auto& controller : controllers)
            controller->rebuild(controller);
    } else if (force || changed) {
        const std::vector<Children> groups = resolveAll(unified, *data);
        if (!sameNames)
            previousViewControllerNames = names;
        if (previousSets != unified)
            previousSets = std::move(unified);
        // Each child's id and lists as just read, rather than asking the child again.
        const auto indexOf = [&](const CoreNavigationViewController::Child& c) {
            for (size_t i = 0; i < children.size(); ++i)
                if (children[i] == c)
                    return i;
            throw std::out_of_range("not a child of the update");
        };
        const auto listsOf = [&](const CoreNavigationViewController::Child& c) -> const std::vector<std::string>& {
            return previousIdentifiers[indexOf(c)];
        };
        // Kept until the new controllers are made, so one made for the same group takes over its segment.
        std::vector<std::shared_ptr<BarViewController>> previous;
        previous.swap(controllers);
        controllers.reserve(previous.size());
        const auto self = shared_from_this();
        // The controller of the same columns showing the same lists is built again in place (and leaves the
        // previous list); any other is made.
        const auto addController = [&](const Children& group) {
            for (auto& kept : previous) {
                if (!kept ||
                    !kept->shows(bar, group, [&](size_t m) -> const std::string& { return names[indexOf(group[m])]; }))
                    continue;
                const auto& keptLists = kept->barItemIdentifiers();
                bool sameLists = keptLists.size() == group.size();
                for (size_t m = 0; sameLists && m < group.size(); ++m)
                    sameLists = keptLists[m] == listsOf(group[m]);
                if (!sameLists)
                    continue;
                kept->rebuild(kept);
                controllers.push_back(std::move(kept));
                return;
            }
            IdGroups lists;
            lists.reserve(group.size());
            for (const auto& member : group)
                lists.push_back(listsOf(member));
            controllers.push_back(BarViewController::make(bar, group, std::move(lists), self, previous));
        };
        Children single(1);
        for (const auto& c : children) {
            const bool grouped = std::any_of(groups.begin(), groups.end(), [&](auto& g) { return contains(g, c); });
            if (!grouped) {
                if (hasBar(*c)) {
                    single.front() = c;
                    addController(single);
                }
                continue;
            }
            for (const auto& group : groups) {
                if (group.front() != c || std::none_of(group.begin(), group.end(), [&](auto& m) { return hasBar(*m); }))
                    continue;
                addController(group);
            }
        }
        built.bar = bar.get();
        built.columns.clear();
        built.hasBar.clear();
        built.controllers.clear();
        for (const auto& c : children) {
            built.columns.push_back(c.get());
            built.hasBar.push_back(hasBar(*c));
        }
        for (const auto& controller : controllers)
            built.controllers.push_back(controller.get());
    }
    for (const auto& controller : controllers) {
        if (navigationBars)
            data->addNavigationBar(controller);
        else
            data->addToolbar(controller);
    }
}

} // namespace tarvel::corekit::nav
