#pragma once

#include "store/StoreAlertPresenter.h"

namespace tarvel::app {

// The store's question before it would move the database aside, as an alert window of its own (no window of the
// program is open yet): the keep button first and default, the reset button marked destructive, Escape or the
// close button "closed". The store asks synchronously while the launch opens the database, so the answer is
// awaited in a nested main loop that ends with the window. Thread: main.
class StoreAlertDialog final : public StoreAlertPresenter {
public:
    Result<Response> present(const StoreAlert& alert) override;
};

} // namespace tarvel::app
