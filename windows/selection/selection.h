#pragma once
// The handler table of the selection window, and its About text.

#include <span>
#include <string>

#include "app/runtime.h"
#include "windows/kinds.h"

namespace infusotto {

std::span<const HandlerBinding> form1_handlers();

// Windows-1252, one line, ending with the telephone number.
std::string about_text(std::string_view name, std::string_view email, std::string_view phone);

}  // namespace infusotto
