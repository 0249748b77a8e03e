#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "preferences/forms/FormViewController.h"

namespace tarvel::test {

// The keys of the page's rows, top to bottom.
inline std::vector<std::string> rowKeys(forms::FormViewController& page) {
    std::vector<std::string> result;
    for (const auto& cell : page.formView()->cells())
        result.push_back(cell->key());
    return result;
}

// The first row with the key that is of the given kind.
template <typename T> std::shared_ptr<T> rowWithKey(forms::FormViewController& page, std::string_view key) {
    for (const auto& cell : page.formView()->cells())
        if (cell->key() == key)
            if (auto typed = std::dynamic_pointer_cast<T>(cell))
                return typed;
    return nullptr;
}

} // namespace tarvel::test
