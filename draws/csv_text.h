#pragma once

#include <string>
#include <vector>

namespace quorsa::draws {

// A CSV document that spreadsheet programs open as it stands: UTF-8 with a
// byte order mark (so the Chinese reads right), fields joined by ",", every
// row ended by CR LF. A field holding ",", '"', CR or LF is quoted, its quotes
// doubled. A field a spreadsheet would run as a formula (starting with "=",
// "+", "-", "@", a tab or CR) gets a leading "'": plan names come from
// formula text anyone may type.
std::string csvText(const std::vector<std::vector<std::string>>& rows);

}  // namespace quorsa::draws
