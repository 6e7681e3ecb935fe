#pragma once

#include <string_view>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/short_codes.h"

namespace orvida::convert {

// The registries of the subjects step; the run creates them empty and drops them once the
// activities step is done.
struct SubjectRegistries {
  CodeRegistry codes;                  // ASIGNOMT.COD of the subjects
  CodeRegistry long_codes;             // ASIGNOMT.CODLARGO of the subjects
  std::vector<AnsiString> kept_names;  // the subject name holding each long code, by its index
};

// The longest subject name ASIGNOMT.NOMBRE holds.
inline constexpr std::size_t kSubjectNameSize = 40;

// A subject's name as its ASIGNOMT row gives it back: cut to the size of NOMBRE, without
// trailing blanks. Records with the same stored name are one subject with one row.
inline AnsiString StoredSubjectName(std::string_view name) {
  return StoredText(name, kSubjectNameSize);
}

// What ExportarMaterias reads of MATERIAS: the subject's name.
inline constexpr formats::SectionRead kSubjectsRead{formats::Section::kMaterias, {2}};
// What ExportarActividades reads of ACTIVIDADES: the activity's code and name.
inline constexpr formats::SectionRead kActivitiesRead{formats::Section::kActividades, {1, 2}};

// Step 1: recreates ASIGNOMT with one row per distinct stored name of MATERIAS (taken from the
// first record with it), each with a unique short code and a unique long code.
void ExportarMaterias(const StepContext& context, SubjectRegistries& registries);

// Step 2: appends one ASIGNOMT row per activity of ACTIVIDADES, after the subject rows; the
// activity's code is stored as the document gives it.
void ExportarActividades(const StepContext& context);

}  // namespace orvida::convert
