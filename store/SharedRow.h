#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace tarvel {

// A row that snapshots share rather than copy: every snapshot holding it sees what is later stored in it (measured
// sizes). Compared and hashed by the row's `id` alone, as a data source needs, never by address: the same article
// rebuilt as a new object is still the same row. The empty handle holds an empty row, never a null one.
// Thread: as the row's fields; the handle itself is any.
template <typename T> class SharedRow {
public:
    SharedRow() : m_row(std::make_shared<T>()) {}
    explicit SharedRow(std::shared_ptr<T> row) : m_row(row ? std::move(row) : std::make_shared<T>()) {}

    T* operator->() const { return m_row.get(); }
    T& operator*() const { return *m_row; }
    const std::shared_ptr<T>& shared() const { return m_row; }

    friend bool operator==(const SharedRow& a, const SharedRow& b) { return a.m_row->id == b.m_row->id; }

private:
    std::shared_ptr<T> m_row;
};

} // namespace tarvel

template <typename T> struct std::hash<tarvel::SharedRow<T>> {
    std::size_t operator()(const tarvel::SharedRow<T>& row) const { return std::hash<std::string>{}(row->id); }
};
