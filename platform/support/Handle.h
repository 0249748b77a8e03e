#pragma once

#include <memory>

namespace tarvel::platform {

// Owns one C handle and frees it with the given function; each layer names its aliases beside its C header.
template <auto Free> struct FreeWith {
    template <typename T> void operator()(T* raw) const { Free(raw); }
};

template <typename T, auto Free> using Handle = std::unique_ptr<T, FreeWith<Free>>; // as small as the raw pointer

} // namespace tarvel::platform
