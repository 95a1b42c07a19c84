#pragma once

#include <string_view>

namespace Kestrelmoor::Net {

// Transport diagnostics: each line goes to standard output verbatim (the caller's area prefix such
// as "[NM] " included), whole, under one process-wide lock.
void NetDebugWrite(std::string_view line);

} // namespace Kestrelmoor::Net
