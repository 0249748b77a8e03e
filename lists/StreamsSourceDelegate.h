#pragma once

#include "store/Store_Changes.h"

namespace tarvel::lists {

// The column that shows a StreamsSource's rows. Thread: main.
class StreamsSourceDelegate {
public:
    virtual ~StreamsSourceDelegate() = default;
    // Where the source applies its row changes.
    virtual Store::Changes::Table& table() = 0;
    // While the table runs a selection, animates an update or shows a context menu or a swipe: no changes now.
    virtual bool isBusy() = 0;
    // The rows of the last change set still move or fade. A rebuild for the store's own changes waits until they
    // rest, so a burst of them lands as whole steps rather than rows sliding over one another; an immediate rebuild
    // (a person's own change) does not wait.
    virtual bool rowsAreMoving() { return false; }
    virtual void deselectAll() = 0; // clears the table's selection, telling the table's delegate
    // A build found a first request error, or the last one went.
    virtual void requestErrorsDidChange(bool hasRequestErrors) = 0;
    // The source's rows are the new tree's now.
    virtual void rowsDidChange() {}
};

} // namespace tarvel::lists
