#pragma once

#include "store/StoreAlertPresenter.h"

namespace tarvel::app {

// The store's question before it would move the database aside, as a modal GTK dialog: the keep button first and
// default, the reset button marked destructive. The store asks synchronously while the launch opens the database,
// so the answer is awaited in a nested main loop that ends with the dialog. Thread: main.
class StoreAlertDialog final : public StoreAlertPresenter {
public:
    Result<Response> present(const StoreAlert& alert) override;
};

} // namespace tarvel::app
