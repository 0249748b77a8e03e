#pragma once

#include <functional>
#include <vector>

#include "store/StoreAlertPresenter.h"

namespace tarvel::test {

// Answers every alert with one fixed response and records what it was shown.
class FakeStoreAlertPresenter final : public StoreAlertPresenter {
public:
    explicit FakeStoreAlertPresenter(Result<Response> answer) : m_answer(std::move(answer)) {}

    Result<Response> present(const StoreAlert& alert) override {
        shown.push_back(alert);
        if (onPresent)
            onPresent();
        return m_answer;
    }

    std::vector<StoreAlert> shown;
    std::function<void()> onPresent; // runs while the alert is up, as the open waits for it

private:
    Result<Response> m_answer;
};

} // namespace tarvel::test
