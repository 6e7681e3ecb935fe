#pragma once

#include "convert/conversion_run.h"

namespace orvida::convert {

// What ExportarAsignaciones reads of MATERIAS: the course key, the subject key and its name.
inline constexpr formats::SectionRead kAssignmentsRead{formats::Section::kMaterias, {0, 1, 2}};

// Step 6: recreates ASIGT with one row per pair of a MATERIAS record and a class unit of its
// course; the subject's row is the ASIGNOMT row with its stored name. Reads ASIGNOMT and GRUPOST
// through exclusive (window) handles, so the earlier steps must have closed theirs. Throws Error
// when ASIGNOMT has no row for a stored name (a table the subjects step did not write).
void ExportarAsignaciones(const StepContext& context);

}  // namespace orvida::convert
