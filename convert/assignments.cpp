#include "convert/assignments.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/short_codes.h"
#include "convert/step_support.h"
#include "convert/subjects.h"
#include "formats/working_tables.h"
#include "platform/os/error.h"

namespace orvida::convert {
namespace {

// Every assignment gets the same weekly load; the document does not give one.
constexpr int kWeeklyMinutes = 240;

struct ClassUnit {
  AnsiString abrev;
  AnsiString nivel;
  AnsiString curso;
  AnsiString grupo;
};

}  // namespace

void ExportarAsignaciones(const StepContext& context) {
  context.folder.CreateTable(formats::DefinitionOf("ASIGT"));
  dbase::Table assignments = OpenForFilling(context.folder, "ASIGT");
  const dbase::Table::FieldHandle assignments_casig = assignments.Handle("CASIG");
  const dbase::Table::FieldHandle assignments_cgrup = assignments.Handle("CGRUP");
  const dbase::Table::FieldHandle assignments_caula = assignments.Handle("CAULA");
  const dbase::Table::FieldHandle assignments_turno = assignments.Handle("TURNO");
  const dbase::Table::FieldHandle assignments_nivel = assignments.Handle("NIVEL");
  const dbase::Table::FieldHandle assignments_curso = assignments.Handle("CURSO");
  const dbase::Table::FieldHandle assignments_grupo = assignments.Handle("GRUPO");
  const dbase::Table::FieldHandle assignments_horas = assignments.Handle("HORAS");
  const dbase::Table::FieldHandle assignments_sesiones = assignments.Handle("SESIONES");
  const dbase::Table::FieldHandle assignments_clave = assignments.Handle("CLAVE");
  const dbase::Table::FieldHandle assignments_clavecurso = assignments.Handle("CLAVECURSO");
  const dbase::Table::FieldHandle assignments_ctarea = assignments.Handle("CTAREA");
  dbase::Table units = context.folder.OpenExclusive("GRUPOST");
  const dbase::Table::FieldHandle units_clavecurso = units.Handle("CLAVECURSO");
  const dbase::Table::FieldHandle units_abrev = units.Handle("ABREV");
  const dbase::Table::FieldHandle units_nivel = units.Handle("NIVEL");
  const dbase::Table::FieldHandle units_curso = units.Handle("CURSO");
  const dbase::Table::FieldHandle units_grupo = units.Handle("GRUPO");
  dbase::Table subjects = context.folder.OpenExclusive("ASIGNOMT");
  const dbase::Table::FieldHandle subjects_nombre = subjects.Handle("NOMBRE");
  const dbase::Table::FieldHandle subjects_cod = subjects.Handle("COD");

  // Both lookups give what a forward scan from the first row would find: the first ASIGNOMT row
  // with the name, and every GRUPOST row of the course in table order. Keys are the stored texts
  // as read back. The subject rows come first and every stored name of MATERIAS has one, so a
  // subject finds its own row and never an activity's.
  std::unordered_map<AnsiString, AnsiString> code_by_name;
  for (subjects.First(); !subjects.Eof(); subjects.Next()) {
    code_by_name.try_emplace(subjects.GetText(subjects_nombre), subjects.GetText(subjects_cod));
  }
  std::unordered_map<AnsiString, std::vector<ClassUnit>> units_by_course;
  for (units.First(); !units.Eof(); units.Next()) {
    units_by_course[units.GetText(units_clavecurso)].push_back(
        {units.GetText(units_abrev), units.GetText(units_nivel), units.GetText(units_curso),
         units.GetText(units_grupo)});
  }

  const int hours = static_cast<int>(std::ceil(kWeeklyMinutes / 60.0));
  const AnsiString sessions(static_cast<std::size_t>(hours), '1');

  int written = 0;
  const auto assign = [&](const formats::Record& record) {
    const AnsiString& course_key = record.Value(0);
    const AnsiString& subject_key = record.Value(1);
    const AnsiString& name = record.Value(2);
    auto code = code_by_name.find(StoredSubjectName(name));
    if (code == code_by_name.end()) {
      // The subjects step gives every stored name a row, so this ASIGNOMT is not the one it wrote.
      throw Error("La materia " + Quoted(name) + " (MATERIAS, registro " +
                  std::to_string(record.position()) + ") no tiene fila en " +
                  context.folder.ShownName("ASIGNOMT") + "; la tabla no es la de esta conversión");
    }
    if (code->second.empty()) {
      // Only a subject without a name gets a row without a code.
      Report(context, "materia sin código", "MATERIAS", record.position(), subject_key,
             "la materia " + Quoted(name) + " del curso " + Quoted(course_key) +
                 " tiene en ASIGNOMT una fila sin código; no se asigna a ninguna unidad.");
      return;
    }
    auto course = units_by_course.find(course_key);
    if (course == units_by_course.end()) {
      Report(context, "materia sin unidades", "MATERIAS", record.position(), subject_key,
             "el curso " + Quoted(course_key) + " de la materia " + Quoted(name) +
                 " no tiene unidades en GRUPOST; no se asigna a ninguna unidad.");
      return;
    }
    for (const ClassUnit& unit : course->second) {
      assignments.Append();
      assignments.SetText(assignments_casig, code->second);
      assignments.SetText(assignments_cgrup, unit.abrev);
      assignments.SetText(assignments_caula, "");
      assignments.SetText(assignments_turno, "");
      assignments.SetText(assignments_nivel, unit.nivel);
      assignments.SetText(assignments_curso, unit.curso);
      assignments.SetText(assignments_grupo, unit.grupo);
      assignments.SetFloat(assignments_horas, hours);
      assignments.SetText(assignments_sesiones, sessions);
      assignments.SetText(assignments_clave, subject_key);
      assignments.SetText(assignments_clavecurso, course_key);
      assignments.SetText(assignments_ctarea, "1");
      assignments.Post();
      ++written;
    }
  };
  if (context.materias != nullptr) {
    for (const formats::Record& record : *context.materias) {
      // The subjects step kept these for its own read; this step takes its own positions.
      assign(record.ViewedBy(kAssignmentsRead));
    }
  } else {
    // The subjects step has already reported the records of MATERIAS it could not use.
    formats::NullNoticeSink already_reported;
    context.document.ReadSection(kAssignmentsRead, assign, already_reported);
  }
  assignments.Close();
  units.Close();
  subjects.Close();
  context.Written({"ExportarAsignaciones", "ASIGT", written, written});
}

}  // namespace orvida::convert
