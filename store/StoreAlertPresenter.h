#pragma once

#include <string>

#include "platform/support/Result.h"

namespace tarvel {

// What the store asks the user before it would move the database aside: a message, an informative text and two
// buttons. The keep button comes first and is the default one (Return answers it).
struct StoreAlert {
    std::string message;
    std::string info;
    std::string resetButton;
    std::string keepButton;
};

// Shows a StoreAlert modally and reports how it ended; the interface layer supplies the dialog, tests a double.
// Only an explicit press of the reset button may lose the user's data, so the store treats every other end (keep,
// closed, an error) as keep. Thread: main.
class StoreAlertPresenter {
public:
    enum class Response { keep, reset, closed };

    virtual ~StoreAlertPresenter() = default;
    virtual Result<Response> present(const StoreAlert& alert) = 0;
};

} // namespace tarvel
