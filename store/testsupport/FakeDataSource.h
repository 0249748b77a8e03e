#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "store/Store_DataSource.h"
#include "store/Store_FlatDataSource.h"
#include "store/testsupport/FakeTable.h"

namespace tarvel::test {

// A database object of the fake query: an identifier and the name of its group.
struct Thing {
    std::string key;
    std::string group;
    std::string id() const { return key; }
};

// The row the fake sources make: compared and hashed by identifier alone, like the real rows.
struct Row {
    std::string id;
    std::string group;
    friend bool operator==(const Row& a, const Row& b) { return a.id == b.id; }
};

} // namespace tarvel::test

template <> struct std::hash<tarvel::test::Row> {
    std::size_t operator()(const tarvel::test::Row& row) const { return std::hash<std::string>{}(row.id); }
};

namespace tarvel::test {

class FakeNotifier;

// The results of the fake query at one moment: immutable, cheap to copy, all copies sharing one notifier.
class FakeResults final {
public:
    explicit FakeResults(std::vector<Thing> things, std::shared_ptr<FakeNotifier> notifier = {});
    // The same query after a change: keeps the notifier.
    FakeResults with(std::vector<Thing> things) const { return FakeResults(std::move(things), m_notifier); }

    std::size_t count() const { return m_objects->size(); }
    std::shared_ptr<Thing> at(std::size_t index) const { return m_objects->at(index); }
    const std::shared_ptr<FakeNotifier>& notifier() const { return m_notifier; }

private:
    std::shared_ptr<const std::vector<std::shared_ptr<Thing>>> m_objects;
    std::shared_ptr<FakeNotifier> m_notifier;
};

using FakeChange = StoreCollectionChange<FakeResults>;

// Handlers registered on a fake query; a test fires them on the thread that registered (the source's executor).
class FakeNotifier final {
public:
    using Handler = std::function<void(const FakeChange&)>;
    void add(Handler handler, std::shared_ptr<std::atomic<bool>> alive) {
        std::lock_guard lock(m_mutex);
        m_handlers.emplace_back(std::move(handler), std::move(alive));
    }
    void notify(const FakeChange& change) {
        std::vector<std::pair<Handler, std::shared_ptr<std::atomic<bool>>>> handlers;
        {
            std::lock_guard lock(m_mutex);
            handlers = m_handlers;
        }
        for (const auto& [handler, alive] : handlers)
            if (*alive)
                handler(change);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<Handler, std::shared_ptr<std::atomic<bool>>>> m_handlers;
};

inline FakeResults::FakeResults(std::vector<Thing> things, std::shared_ptr<FakeNotifier> notifier)
    : m_notifier(notifier ? std::move(notifier) : std::make_shared<FakeNotifier>()) {
    auto objects = std::make_shared<std::vector<std::shared_ptr<Thing>>>();
    for (auto& thing : things)
        objects->push_back(std::make_shared<Thing>(std::move(thing)));
    m_objects = std::move(objects);
}

class FakeToken final : public StoreCollectionToken {
public:
    explicit FakeToken(std::shared_ptr<std::atomic<bool>> alive) : m_alive(std::move(alive)) {}
    void invalidate() override { *m_alive = false; }

private:
    std::shared_ptr<std::atomic<bool>> m_alive;
};

// Found by the data source through argument-dependent lookup; it delivers at once, whatever the pacing.
inline std::unique_ptr<StoreCollectionToken>
observeCollection(FakeResults& results, std::function<void(const FakeChange&)> handler, StoreCollectionPacing = {}) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    results.notifier()->add(std::move(handler), alive);
    return std::make_unique<FakeToken>(alive);
}

// "A:x B:x C:y": things A and B in group x, C in group y; a name without a group gets "".
inline std::vector<Thing> things(const std::string& text) {
    std::vector<Thing> result;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!word.empty()) {
            const auto colon = word.find(':');
            result.push_back(colon == std::string::npos ? Thing{word, ""}
                                                        : Thing{word.substr(0, colon), word.substr(colon + 1)});
        }
        at = end + 1;
    }
    return result;
}

// The knobs a test turns on the store thread, shared by both fake sources.
struct SourceHooks {
    std::shared_ptr<Store::IO> io;
    std::function<void(std::size_t objects)> onRows; // before rows are made for that many objects
    std::atomic<int> willPublishCalls = 0;

    std::vector<Row> rows(const std::vector<std::shared_ptr<Thing>>& objects) const {
        if (onRows)
            onRows(objects.size());
        std::vector<Row> made;
        for (const auto& object : objects)
            made.push_back(Row{object->key, object->group});
        return made;
    }
};

// Groups by the thing's group, sections ordered by name as bytes, rows in result order within a section.
class SectionedSource final : public Store::DataSource<Thing, std::string, Row, FakeResults> {
public:
    using Base = Store::DataSource<Thing, std::string, Row, FakeResults>;
    using Generic = Base;
    using Base::collectionDidChange;
    using Base::loadInitial;
    using Base::reconcile;
    using Base::update;

    SectionedSource(FakeResults results, std::shared_ptr<SourceHooks> hooks,
                    SectionOrder order = SectionOrder::ascending, std::optional<std::int64_t> batch = {})
        : Base(Options{.sectionKeyName = "group", .sectionOrdering = order, .initialBatchSize = batch},
               [results](platform::Database&, Base&) { return results; }),
          m_hooks(std::move(hooks)) {}

    std::shared_ptr<Store::IO> io() const override { return m_hooks->io ? m_hooks->io : Base::io(); }

protected:
    std::vector<Row> dataItems(const std::vector<std::shared_ptr<Thing>>& objects) override {
        return m_hooks->rows(objects);
    }
    std::vector<Section> dataItems(const std::vector<Row>& rows) override {
        std::map<std::string, std::vector<Row>> groups;
        for (const auto& row : rows)
            groups[row.group].push_back(row);
        std::vector<Section> sections;
        for (auto& [name, items] : groups)
            sections.push_back(Section{name, std::move(items)});
        if (sectionOrdering() == SectionOrder::descending)
            std::reverse(sections.begin(), sections.end());
        return sections;
    }
    void willPublish(const std::shared_ptr<const Data>&, const Store::Changes*) override {
        ++m_hooks->willPublishCalls;
    }

private:
    std::shared_ptr<SourceHooks> m_hooks;
};

class FlatSource final : public Store::FlatDataSource<Thing, Row, FakeResults> {
public:
    using Base = Store::FlatDataSource<Thing, Row, FakeResults>;
    using Generic = Base::Base;
    using Base::loadInitial;
    using Base::reconcile;
    using Base::update;

    FlatSource(FakeResults results, std::shared_ptr<SourceHooks> hooks, std::optional<std::int64_t> batch = {})
        : Base([results](platform::Database&, Base::Base&) { return results; }, batch), m_hooks(std::move(hooks)) {}

    std::shared_ptr<Store::IO> io() const override { return m_hooks->io ? m_hooks->io : Base::io(); }

protected:
    using Base::dataItems;
    std::vector<Row> dataItems(const std::vector<std::shared_ptr<Thing>>& objects) override {
        return m_hooks->rows(objects);
    }

private:
    std::shared_ptr<SourceHooks> m_hooks;
};

// A list on main: applies every change set to its fake table, as the real lists do, and can decline for a while.
template <typename Source> class TableDelegate final : public StoreDataSourceDelegate<typename Source::Generic> {
public:
    using Base = typename Source::Generic;
    using Data = typename Base::Data;

    bool dataSourceShouldDeliver(Base&) override {
        ++asked;
        if (declines > 0) {
            --declines;
            return false;
        }
        return true;
    }
    void dataSource(Base& source, const std::shared_ptr<Store::Changes>& changes) override {
        received.push_back(changes);
        table.source = rowsOf(*source.data());
        if (!changes->isEmpty())
            changes->apply(table);
        else
            table.rows = table.source;
    }

    // Starts the table on what the source shows now.
    void show(const Base& source) { table.rows = table.source = rowsOf(*source.data()); }
    static FakeTable::Rows rowsOf(const Data& data) {
        FakeTable::Rows rows;
        for (const auto& section : data.sections) {
            rows.emplace_back();
            for (const auto& row : section.items)
                rows.back().push_back(row.id);
        }
        return rows;
    }

    FakeTable table;
    std::vector<std::shared_ptr<Store::Changes>> received;
    int declines = 0;
    int asked = 0;
};

} // namespace tarvel::test
