#pragma once

#include <memory>

namespace tarvel {

class User;

namespace services {

class CoreCloud;

// What a cloud engine asks of the account that owns it (the account's connector). The engine holds it weakly.
class CoreCloudDelegate {
public:
    virtual ~CoreCloudDelegate() = default;

    // Cloud worker thread: the first account status, then each change of whether an account is available.
    virtual void coreCloudDidChangeAccountStatus(CoreCloud& engine) = 0;
    // The account's row, read from the calling thread's connection (the writer's own inside a writer block), or null.
    virtual std::shared_ptr<User> user() = 0;
    // Any thread: whether the account's current sync run was stopped.
    virtual bool isSyncStopped() = 0;
};

} // namespace services
} // namespace tarvel
