#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::app {

// The add-subscription flow as the sidebar starts it: the screens themselves are installed by the subscription
// setup at launch. With one account id the flow opens on that account's search page; with several it opens on the
// choice among them, in the order given. The address, when there is one, is filled in. The flow is presented
// animated from the controller. Thread: main.
using AddSubscriptionPresenter = std::function<void(ui::ViewController& from, const std::vector<std::string>& userIds,
                                                    const std::optional<std::string>& url)>;

// None until the setup installs it; an empty function removes it.
void setAddSubscriptionPresenter(AddSubscriptionPresenter presenter);
const AddSubscriptionPresenter& addSubscriptionPresenter();

} // namespace tarvel::app
