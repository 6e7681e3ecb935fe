#include "convert/conversion_run.h"

#include <array>

#include "convert/assignments.h"
#include "convert/courses_groups.h"
#include "convert/rooms.h"
#include "convert/subjects.h"
#include "convert/teachers.h"
#include "convert/time_slots.h"
#include "platform/os/files.h"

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

namespace {

// A document without a record in any section the steps read empties every table: valid, but
// far more likely the wrong file than an empty school.
void ReportEmptyDocument(const formats::ExchangeDocument& document, formats::NoticeSink& notices) {
  std::string sections;
  for (const formats::SectionInfo& info : formats::AllSections()) {
    if (ConversionReads().HighestPosition(info.section) < 0) continue;
    if (document.RecordCount(info.section) > 0) return;
    sections += (sections.empty() ? "" : ", ") + std::string(info.seq);
  }
  const std::string file =
      document.shown_path().empty() ? "El documento" : "El documento " + document.shown_path();
  notices.Report({"documento sin datos", "", -1, "",
                  file + " no tiene ningún registro en " + sections +
                      ": todas las tablas de trabajo quedan vacías. Compruebe que es el "
                      "documento de intercambio que quería convertir."});
}

}  // namespace

void RunConversion(const formats::ExchangeDocument& document, const formats::WorkingFolder& folder,
                   formats::NoticeSink& notices, const StepObserver& on_step,
                   formats::ProgressSink* progress) {
  ReportEmptyDocument(document, notices);
  std::vector<formats::Record> materias;
  // Every run starts the subject registries empty, so two runs on one document hand out the
  // same codes.
  SubjectRegistries subject_registries;
  int number = 0;
  // The whole document was read before the first step.
  constexpr int kAllRead = 100;
  const StepObserver numbered = [&](const StepResult& result) {
    if (on_step) {
      StepResult told = result;
      told.number = number;
      on_step(told);
    }
    if (progress != nullptr) progress->Report(result.step, result.rows, kAllRead);
  };
  const StepContext context{document, folder, notices, numbered, &materias};
  // The run's order: a step's number is its place in this list.
  static constexpr std::array<std::string_view, kStepCount> kStepNames = {
      "ExportarMaterias",     "ExportarActividades",  "ExportarProfesores", "ExportarAulas",
      "ExportarCursosGrupos", "ExportarAsignaciones", "ExportarTramos",
  };
  const std::array<std::function<void()>, kStepCount> steps = {
      [&] { ExportarMaterias(context, subject_registries); },
      [&] { ExportarActividades(context); },
      [&] { ExportarProfesores(context); },
      [&] { ExportarAulas(context); },
      [&] { ExportarCursosGrupos(context); },
      [&] { ExportarAsignaciones(context); },
      [&] { ExportarTramos(context); },
  };
  // Each table is still put on the disk before it replaces the old one; the folder's entries
  // are synchronised once, when the run ends (or stops), rather than once per table.
  os::DeferredFolderSyncs folder_syncs;
  for (const auto& step : steps) {
    if (progress != nullptr)
      progress->Report(kStepNames[static_cast<std::size_t>(number)], 0, kAllRead);
    ++number;
    step();
  }
}

}  // namespace orvida::convert
