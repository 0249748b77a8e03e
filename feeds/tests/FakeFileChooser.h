#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/FileChooser.h"

namespace tarvel::test {

// Keeps each request until the test answers it, as a panel would stay open until the user does.
class FakeFileChooser final : public FileChooser {
public:
    struct Request {
        bool save = false;
        Options options;
        Handler handler;
    };

    void chooseFileToOpen(const Options& options, Handler handler) override {
        requests.push_back({false, options, std::move(handler)});
    }
    void chooseFileToSave(const Options& options, Handler handler) override {
        requests.push_back({true, options, std::move(handler)});
    }

    // Answers the oldest open request, as the user choosing `path` or, with nothing, cancelling.
    void answer(std::optional<std::filesystem::path> path) {
        ASSERT_FALSE(requests.empty()) << "nothing was asked";
        auto request = std::move(requests.front());
        requests.erase(requests.begin());
        request.handler(std::move(path));
    }

    std::vector<Request> requests;
};

} // namespace tarvel::test
