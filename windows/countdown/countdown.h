#pragma once
// The handler tables of the stage windows and the ready window.

#include <span>

#include "app/runtime.h"
#include "windows/kinds.h"

namespace infusotto {

std::span<const HandlerBinding> form2_handlers();
std::span<const HandlerBinding> form3_handlers();
std::span<const HandlerBinding> form4_handlers();
std::span<const HandlerBinding> form5_handlers();
std::span<const HandlerBinding> form6_handlers();

}  // namespace infusotto
