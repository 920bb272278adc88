#pragma once
// This program's six window kinds, in the order of its description: the selection window,
// the four stage windows and the ready window.

#include <array>
#include <cstddef>
#include <string_view>

#include "app/runtime.h"

namespace infusotto {

inline constexpr FormKind Form1{0};
inline constexpr FormKind Form2{1};
inline constexpr FormKind Form3{2};
inline constexpr FormKind Form4{3};
inline constexpr FormKind Form5{4};
inline constexpr FormKind Form6{5};

inline constexpr std::size_t kFormKindCount = 6;

constexpr std::string_view name_of(FormKind kind) {
    constexpr std::array<std::string_view, kFormKindCount> names = {"Form1", "Form2", "Form3",
                                                                    "Form4", "Form5", "Form6"};
    return index_of(kind) < names.size() ? names[index_of(kind)] : std::string_view("?");
}

}  // namespace infusotto
