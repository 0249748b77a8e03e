#pragma once

#include <cstdint>

#include "store/Stream_Object.h"

namespace tarvel {
class Item;
class User;
} // namespace tarvel

namespace tarvel::app {

// What a column hears of the application state: the root controller forwards each change of the filter, account,
// sidebar row or article to its columns through these. Each default does nothing, so a column overrides only the
// changes it follows. The values are valid for the call only. Thread: main.
class StateChangeHandling {
public:
    virtual ~StateChangeHandling() = default;

    virtual void filterDidChangeTo(std::int64_t /*filter*/, int /*selectionDirection*/) {}
    virtual void userDidChangeTo(const User* /*user*/, int /*selectionDirection*/) {}
    virtual void streamDidChangeTo(const Stream::Object* /*stream*/, int /*selectionDirection*/) {}
    virtual void itemDidChangeTo(const Item* /*item*/, int /*selectionDirection*/) {}
};

} // namespace tarvel::app
