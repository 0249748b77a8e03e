#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "platform/ui/Geometry.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::corekit::anim {

// Which components of a value the springs move. Every operation below reads and writes only these; the rest of a
// value (twelve entries of a transform) is copied from the first operand, so an animation jumps them to the target.
template <typename T> struct AnimatableComponents;

template <> struct AnimatableComponents<double> {
    static constexpr std::size_t kCount = 1;
    static double get(const double& v, std::size_t) { return v; }
    static void set(double& v, std::size_t, double c) { v = c; }
};

template <> struct AnimatableComponents<ui::Point> {
    static constexpr std::size_t kCount = 2;
    static double get(const ui::Point& v, std::size_t i) { return i == 0 ? v.x : v.y; }
    static void set(ui::Point& v, std::size_t i, double c) { (i == 0 ? v.x : v.y) = c; }
};

template <> struct AnimatableComponents<ui::Size> {
    static constexpr std::size_t kCount = 2;
    static double get(const ui::Size& v, std::size_t i) { return i == 0 ? v.width : v.height; }
    static void set(ui::Size& v, std::size_t i, double c) { (i == 0 ? v.width : v.height) = c; }
};

// As stored, not standardised.
template <> struct AnimatableComponents<ui::Rect> {
    static constexpr std::size_t kCount = 4;
    static double& ref(ui::Rect& v, std::size_t i) {
        double* c[] = {&v.origin.x, &v.origin.y, &v.size.width, &v.size.height};
        return *c[i];
    }
    static double get(const ui::Rect& v, std::size_t i) { return ref(const_cast<ui::Rect&>(v), i); }
    static void set(ui::Rect& v, std::size_t i, double c) { ref(v, i) = c; }
};

// Scale x, scale y, translation x, translation y.
template <> struct AnimatableComponents<ui::Transform3D> {
    static constexpr std::size_t kCount = 4;
    static constexpr double ui::Transform3D::*kEntries[kCount] = {&ui::Transform3D::m11, &ui::Transform3D::m22,
                                                                  &ui::Transform3D::m41, &ui::Transform3D::m42};
    static double get(const ui::Transform3D& v, std::size_t i) { return v.*kEntries[i]; }
    static void set(ui::Transform3D& v, std::size_t i, double c) { v.*kEntries[i] = c; }
};

template <typename T>
concept Animatable = std::equality_comparable<T> && requires {
    AnimatableComponents<T>::kCount;
};

namespace detail {
template <typename T, typename F> T map(T a, F f) {
    using C = AnimatableComponents<T>;
    for (std::size_t i = 0; i < C::kCount; ++i)
        C::set(a, i, f(i, C::get(a, i)));
    return a;
}
template <typename T, typename F> bool all(const T& a, F f) {
    using C = AnimatableComponents<T>;
    for (std::size_t i = 0; i < C::kCount; ++i)
        if (!f(C::get(a, i)))
            return false;
    return true;
}
inline double signOf(double c) {
    return c > 0 ? 1.0 : (c < 0 ? -1.0 : 0.0);
} // NaN gives 0
} // namespace detail

// Every component 0; for a transform all sixteen entries (not the identity).
template <Animatable T> T zero() {
    if constexpr (std::is_same_v<T, ui::Transform3D>)
        return ui::Transform3D{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    else
        return T{};
}

template <Animatable T> T add(const T& a, const T& b) {
    return detail::map(a, [&](std::size_t i, double c) { return c + AnimatableComponents<T>::get(b, i); });
}
template <Animatable T> T subtract(const T& a, const T& b) {
    return detail::map(a, [&](std::size_t i, double c) { return c - AnimatableComponents<T>::get(b, i); });
}
template <Animatable T> T scaled(const T& a, double s) {
    return detail::map(a, [s](std::size_t, double c) { return c * s; });
}
template <Animatable T> T divided(const T& a, double s) {
    return detail::map(a, [s](std::size_t, double c) { return c / s; });
}
// Every component below s; no absolute value is taken, so callers compare magnitudes.
template <Animatable T> bool isLess(const T& a, double s) {
    return detail::all(a, [s](double c) { return c < s; });
}
template <Animatable T> bool isNaN(const T& a) {
    return !detail::all(a, [](double c) { return !std::isnan(c); });
}

// Component-wise; a rectangle's size as its never-negative width and height, a transform's other entries from the
// identity.
template <Animatable T> T magnitude(const T& a) {
    T base = a;
    if constexpr (std::is_same_v<T, ui::Transform3D>)
        base = ui::Transform3D::identity();
    return detail::map(base, [&](std::size_t i, double) { return std::abs(AnimatableComponents<T>::get(a, i)); });
}
// +1, −1 or 0 (also for NaN) per component; a rectangle's size is never negative, so its sign is 1 or 0.
template <Animatable T> double componentSign(std::size_t i, double c) {
    if constexpr (std::is_same_v<T, ui::Rect>)
        if (i >= 2)
            c = std::abs(c);
    return detail::signOf(c);
}
template <Animatable T> T sign(const T& a) {
    T base = a;
    if constexpr (std::is_same_v<T, ui::Transform3D>)
        base = ui::Transform3D::identity();
    return detail::map(base,
                       [&](std::size_t i, double) { return componentSign<T>(i, AnimatableComponents<T>::get(a, i)); });
}

// How far v lies from `from` towards `to`, measured in the component that changes most (ties to the first; for a
// point or size the first only when its change is strictly larger). A value with no change at all has arrived: 1,
// not the infinity or NaN of a division by zero.
template <Animatable T> double progress(const T& v, const T& from, const T& to) {
    using C = AnimatableComponents<T>;
    std::size_t chosen = 0;
    double largest = std::abs(C::get(to, 0) - C::get(from, 0));
    for (std::size_t i = 1; i < C::kCount; ++i) {
        const double change = std::abs(C::get(to, i) - C::get(from, i));
        if (change > largest || (C::kCount == 2 && change == largest)) {
            chosen = i;
            largest = change;
        }
    }
    const double a = C::get(from, chosen), b = C::get(to, chosen);
    if (a == b)
        return 1;
    return (C::get(v, chosen) - a) / (b - a);
}

// The limits of an animated value; its excess beyond them shows damped, growing towards `range`.
template <Animatable T> struct AnimatableValueBoundaries {
    T min;
    T max;
    double range = 0;
    double dampConstant = 0.55;
};

// Only numbers are limited; the geometric values pass unchanged.
template <Animatable T> T rubberBand(const T& v, const AnimatableValueBoundaries<T>& b) {
    if constexpr (std::is_same_v<T, double>) {
        if (v < b.min) {
            const double d = (b.min - v) * b.dampConstant;
            return b.range == 0 ? v : b.min - (d * b.range) / (d + b.range);
        }
        if (v > b.max) {
            const double d = (v - b.max) * b.dampConstant;
            return b.range == 0 ? v : b.max + (d * b.range) / (d + b.range);
        }
        return v;
    } else {
        (void)b;
        return v;
    }
}

// A target equal to this stops the running animation of a property where it stands; nothing moves towards it. Every
// component, all sixteen of a transform, is the largest finite double.
template <Animatable T> const T& cancelAnimationValue() {
    static const T value = [] {
        constexpr double kMax = std::numeric_limits<double>::max();
        if constexpr (std::is_same_v<T, ui::Transform3D>)
            return ui::Transform3D{kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax,
                                   kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax};
        else
            return detail::map(T{}, [](std::size_t, double) { return kMax; });
    }();
    return value;
}

} // namespace tarvel::corekit::anim
