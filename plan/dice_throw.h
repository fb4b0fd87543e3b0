#pragma once

#include <string_view>

namespace quorsa::plan {

// Whether `numbers` is a throw of three dice as draws are written: three
// values 1 to 6 of one digit each, joined by "," with nothing around them.
bool isDiceThrow(std::string_view numbers);

}  // namespace quorsa::plan
