#pragma once

#include "convert/conversion_run.h"

namespace orvida::convert {

// What ExportarAulas reads of DEPENDENCIAS: the room's code and name.
inline constexpr formats::SectionRead kRoomsRead{formats::Section::kDependencias, {0, 1}};

// Step 4: recreates AULAT with one row per DEPENDENCIAS record; the short code is the room's own
// code where it is free, or is made from its name.
void ExportarAulas(const StepContext& context);

}  // namespace orvida::convert
