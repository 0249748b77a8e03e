#pragma once

#include <utility>

#include <tl/expected.hpp>

#include "platform/support/Error.h"

namespace tarvel {

// Only what std::expected has too is used (has_value, bool, *, ->, value_or, error, and_then, transform, or_else),
// so moving to std::expected touches this file alone.
template <typename T = void> using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(Error error) {
    return tl::unexpected<Error>(std::move(error));
}

} // namespace tarvel
