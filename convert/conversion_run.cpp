#include "convert/conversion_run.h"

#include <array>

#include "convert/assignments.h"
#include "convert/courses_groups.h"
#include "convert/rooms.h"
#include "convert/subjects.h"
#include "convert/teachers.h"
#include "convert/time_slots.h"

namespace orvida::convert {

const formats::SectionReads& ConversionReads() {
  static constexpr formats::SectionReads kReads{
      kSubjectsRead, kActivitiesRead, kTeachersRead,    kRoomsRead,
      kCoursesRead,  kUnitsRead,      kAssignmentsRead, kTimeSlotsRead,
  };
  return kReads;
}

const std::vector<std::string_view>& StepTables(int number) {
  static const std::array<std::vector<std::string_view>, kStepCount> kTables = {{
      {"ASIGNOMT"},
      {"ASIGNOMT"},
      {"PROFT"},
      {"AULAT"},
      {"CURSOST", "GRUPOST"},
      {"ASIGT"},
      {"DIASHORAST", "DIASHORAST2"},
  }};
  return kTables.at(static_cast<std::size_t>(number - 1));
}

void RunConversion(const formats::ExchangeDocument& document, const formats::WorkingFolder& folder,
                   formats::NoticeSink& notices, const StepObserver& on_step) {
  std::vector<formats::Record> materias;
  // Every run starts the subject registries empty, so two runs on one document hand out the
  // same codes.
  SubjectRegistries subject_registries;
  int number = 0;
  const StepObserver numbered = [&](const StepResult& result) {
    if (!on_step) return;
    StepResult told = result;
    told.number = number;
    on_step(told);
  };
  const StepContext context{document, folder, notices, numbered, &materias};
  // The run's order: a step's number is its place in this list.
  const std::array<std::function<void()>, kStepCount> steps = {
      [&] { ExportarMaterias(context, subject_registries); },
      [&] { ExportarActividades(context); },
      [&] { ExportarProfesores(context); },
      [&] { ExportarAulas(context); },
      [&] { ExportarCursosGrupos(context); },
      [&] { ExportarAsignaciones(context); },
      [&] { ExportarTramos(context); },
  };
  for (const auto& step : steps) {
    ++number;
    step();
  }
}

}  // namespace orvida::convert
