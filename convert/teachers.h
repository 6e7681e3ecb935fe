#pragma once

#include "convert/conversion_run.h"

namespace orvida::convert {

// What ExportarProfesores reads of EMPLEADOS: the key, the second field (F_TOMAPOS) and the
// three name parts.
inline constexpr formats::SectionRead kTeachersRead{formats::Section::kEmpleados, {0, 1, 3, 4, 5}};

// Step 3: recreates PROFT with one row per EMPLEADOS record; the short code comes from the
// initials of the three name parts.
void ExportarProfesores(const StepContext& context);

}  // namespace orvida::convert
