/*
 * Turns rows of the solution table into the field texts of a timetable period, joined with codes
 * from four other tables. A row is read either by field name through ReadSolucRow or through
 * SolucFields, which fetches field handles on first use and reuses them for later rows.
 * PeriodLookups keeps four maps keyed by codes; when built with tables, each map is filled from
 * its table the first time a Find call needs it, and the table pointer is then cleared so the map
 * alone answers. ResolvePeriod combines one row with those maps into texts indexed by Field,
 * converting the slot's clock texts to minutes. Conversion errors are rethrown with the table and
 * field they came from added to the message.
 */
#include "timetable/period_resolution.h"

#include "platform/os/error.h"

#include <functional>
#include <string>
#include <string_view>

namespace orvida::timetable {

namespace {

// Positions in ResolvedPeriod::texts; ResolvePeriod writes some of them only when the matching
// lookup or row value is present.
enum Field : std::size_t {
  kDiaSemana,
  kTramo,
  kDependencia,
  kUnidad,
  kOfertaMatrig,
  kMateriaOmg,
  kInicio,
  kFin,
  kHorIni,
  kHorFin,
  kActividad,
};

// ClockToMinutes of a slot's clock text; a text that is not a clock stops the run with the
// conversion message followed by where the text stands.
AnsiString SlotMinutes(const AnsiString& clock, std::string_view field, const AnsiString& diho) {
  try {
    return ClockToMinutes(clock);
  } catch (const ConversionError& error) {
    throw ConversionError(std::string(error.what()) + " (DIASHORAST, fila con DIHO '" +
                          os::AnsiToUtf8(diho) + "', campo " + std::string(field) + " '" +
                          os::AnsiToUtf8(clock) + "')");
  }
}

}  // namespace

// The empty string counts as blank, since find_first_not_of then returns npos; only the space
// character is skipped, so a tab makes text non-blank.
bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string::npos; }

// Adds the table's shown name and the field to the conversion message, so a bad value can be
// traced to where it is stored.
std::int32_t ReadInteger(const dbase::Table& table, std::string_view field) {
  try {
    return table.GetInteger(field);
  } catch (const ConversionError& error) {
    throw ConversionError(std::string(error.what()) + " (" + table.shown_name() + ", campo " +
                          std::string(field) + ")");
  }
}

// Same as the by-name overload, but for a handle fetched earlier; the name is needed only for the
// message.
std::int32_t ReadInteger(const dbase::Table& table, dbase::Table::FieldHandle field,
                         std::string_view field_name) {
  try {
    return table.GetInteger(field);
  } catch (const ConversionError& error) {
    throw ConversionError(std::string(error.what()) + " (" + table.shown_name() + ", campo " +
                          std::string(field_name) + ")");
  }
}

std::int32_t SolucFields::Dia() {
  // DIA's handle is cached apart from rest_, so a caller that only needs the day resolves no other
  // field.
  if (!dia_) dia_ = soluc_.Handle("DIA");
  return ReadInteger(soluc_, *dia_, "DIA");
}

SolucRow SolucFields::Read() {
  // Handles are fetched on the first Read and reused for every later row, so all rows must come
  // from the same soluc_ table layout.
  if (!rest_) {
    // In the order ReadSolucRow reads them by name.
    Rest rest;
    rest.asig = soluc_.Handle("ASIG");
    rest.codgrupo = soluc_.Handle("CODGRUPO");
    rest.tarea = soluc_.Handle("TAREA");
    rest.dia = soluc_.Handle("DIA");
    rest.hora = soluc_.Handle("HORA");
    rest.aula = soluc_.Handle("AULA");
    rest_ = rest;
  }
  SolucRow row;
  row.asig = soluc_.GetText(rest_->asig);
  row.codgrupo = soluc_.GetText(rest_->codgrupo);
  row.tarea = soluc_.GetText(rest_->tarea);
  row.dia = soluc_.GetText(rest_->dia);
  row.hora = ReadInteger(soluc_, rest_->hora, "HORA");
  row.aula = soluc_.GetText(rest_->aula);
  return row;
}

// Looks each field up by name on every call; SolucFields::Read gives the same row while resolving
// the names only once.
SolucRow ReadSolucRow(const dbase::Table& soluc) {
  SolucRow row;
  row.asig = soluc.GetText("ASIG");
  row.codgrupo = soluc.GetText("CODGRUPO");
  row.tarea = soluc.GetText("TAREA");
  row.dia = soluc.GetText("DIA");
  row.hora = ReadInteger(soluc, "HORA");
  row.aula = soluc.GetText("AULA");
  return row;
}

std::size_t PeriodLookups::PairHash::operator()(
    const std::pair<AnsiString, AnsiString>& key) const {
  std::size_t first = std::hash<AnsiString>()(key.first);
  std::size_t second = std::hash<AnsiString>()(key.second);
  // Mixes the second hash with shifted copies of the first, so swapped pairs such as ("A","B") and
  // ("B","A") usually hash differently, which a plain XOR could not manage.
  return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}

PeriodLookups::PeriodLookups() = default;

// The tables are only pointed to, not owned; each must stay alive until its loader has run.
PeriodLookups::PeriodLookups(dbase::Table& asigt, dbase::Table& asignomt, dbase::Table& diashorast,
                             dbase::Table& grupost)
    : asigt_(&asigt), asignomt_(&asignomt), diashorast_(&diashorast), grupost_(&grupost) {}

void PeriodLookups::AddAssignment(const AnsiString& casig, const AnsiString& cgrup,
                                  const Assignment& assignment) {
  // try_emplace keeps the first value stored for a key, so when a table repeats a key, its
  // earliest row wins.
  assignments_.try_emplace({casig, cgrup}, assignment);
}

void PeriodLookups::AddActivity(const AnsiString& cod, const AnsiString& codtarea) {
  activities_.try_emplace(cod, codtarea);
}

void PeriodLookups::AddSlot(const AnsiString& diho, const Slot& slot) {
  slots_.try_emplace(diho, slot);
}

void PeriodLookups::AddUnit(const AnsiString& abrev, const AnsiString& clave) {
  units_.try_emplace(abrev, clave);
}

// Each loader reads its table from the first row in table order, the key fields of a row
// before the fields it takes, as a scan would; the pointer is cleared once the table is read.
void PeriodLookups::LoadAssignments() {
  dbase::Table& table = *asigt_;
  // The fields are looked up only once there is a row to read: an empty table lacking one is
  // no error.
  table.First();
  if (table.Eof()) {
    asigt_ = nullptr;
    return;
  }
  const dbase::Table::FieldHandle casig_field = table.Handle("CASIG");
  const dbase::Table::FieldHandle cgrup_field = table.Handle("CGRUP");
  const dbase::Table::FieldHandle clave_field = table.Handle("CLAVE");
  const dbase::Table::FieldHandle clavecurso_field = table.Handle("CLAVECURSO");
  for (; !table.Eof(); table.Next()) {
    AnsiString casig = table.GetText(casig_field);
    AnsiString cgrup = table.GetText(cgrup_field);
    AddAssignment(casig, cgrup, {table.GetText(clave_field), table.GetText(clavecurso_field)});
  }
  asigt_ = nullptr;
}

void PeriodLookups::LoadActivities() {
  dbase::Table& table = *asignomt_;
  // The fields are looked up only once there is a row to read: an empty table lacking one is
  // no error.
  table.First();
  if (table.Eof()) {
    asignomt_ = nullptr;
    return;
  }
  const dbase::Table::FieldHandle cod_field = table.Handle("COD");
  const dbase::Table::FieldHandle codtarea_field = table.Handle("CODTAREA");
  for (; !table.Eof(); table.Next()) {
    AnsiString cod = table.GetText(cod_field);
    AddActivity(cod, table.GetText(codtarea_field));
  }
  asignomt_ = nullptr;
}

void PeriodLookups::LoadSlots() {
  dbase::Table& table = *diashorast_;
  // The fields are looked up only once there is a row to read: an empty table lacking one is
  // no error.
  table.First();
  if (table.Eof()) {
    diashorast_ = nullptr;
    return;
  }
  const dbase::Table::FieldHandle diho_field = table.Handle("DIHO");
  const dbase::Table::FieldHandle dia_field = table.Handle("DIA");
  const dbase::Table::FieldHandle coddiho_field = table.Handle("CODDIHO");
  const dbase::Table::FieldHandle horadesde_field = table.Handle("HORADESDE");
  const dbase::Table::FieldHandle horahasta_field = table.Handle("HORAHASTA");
  for (; !table.Eof(); table.Next()) {
    AnsiString diho = table.GetText(diho_field);
    Slot slot;
    slot.dia = table.GetText(dia_field);
    slot.coddiho = table.GetText(coddiho_field);
    slot.hora_desde = table.GetText(horadesde_field);
    slot.hora_hasta = table.GetText(horahasta_field);
    AddSlot(diho, slot);
  }
  diashorast_ = nullptr;
}

void PeriodLookups::LoadUnits() {
  dbase::Table& table = *grupost_;
  // The fields are looked up only once there is a row to read: an empty table lacking one is
  // no error.
  table.First();
  if (table.Eof()) {
    grupost_ = nullptr;
    return;
  }
  const dbase::Table::FieldHandle abrev_field = table.Handle("ABREV");
  const dbase::Table::FieldHandle clave_field = table.Handle("CLAVE");
  for (; !table.Eof(); table.Next()) {
    AnsiString abrev = table.GetText(abrev_field);
    AddUnit(abrev, table.GetText(clave_field));
  }
  grupost_ = nullptr;
}

const PeriodLookups::Assignment* PeriodLookups::FindAssignment(const AnsiString& casig,
                                                               const AnsiString& cgrup) {
  // Loading happens here, on first need, so a table that is never asked about is never read.
  if (asigt_ != nullptr) LoadAssignments();
  auto found = assignments_.find({casig, cgrup});
  return found == assignments_.end() ? nullptr : &found->second;
}

const AnsiString* PeriodLookups::FindActivityCode(const AnsiString& cod) {
  if (asignomt_ != nullptr) LoadActivities();
  auto found = activities_.find(cod);
  return found == activities_.end() ? nullptr : &found->second;
}

const PeriodLookups::Slot* PeriodLookups::FindSlot(const AnsiString& diho) {
  if (diashorast_ != nullptr) LoadSlots();
  auto found = slots_.find(diho);
  return found == slots_.end() ? nullptr : &found->second;
}

const AnsiString* PeriodLookups::FindUnitKey(const AnsiString& abrev) {
  if (grupost_ != nullptr) LoadUnits();
  auto found = units_.find(abrev);
  return found == units_.end() ? nullptr : &found->second;
}

ResolvedPeriod ResolvePeriod(const SolucRow& row, const AnsiString& start_text,
                             const AnsiString& end_text, PeriodLookups& lookups) {
  ResolvedPeriod result;
  auto& texts = result.texts;

  // The course key is emptied like the subject key, so that a period without an assignment
  // never carries another period's course.
  if (const auto* assignment = lookups.FindAssignment(row.asig, row.codgrupo)) {
    texts[kMateriaOmg] = assignment->clave;
    texts[kOfertaMatrig] = assignment->clave_curso;
    result.assignment_found = true;
  }

  AnsiString activity = row.tarea;
  // TAREA on the row takes precedence; ASIGNOMT is consulted by subject code only when the row
  // leaves it blank.
  if (IsBlank(activity)) {
    if (const AnsiString* codtarea = lookups.FindActivityCode(row.asig)) activity = *codtarea;
  }

  AnsiString start_clock;
  AnsiString end_clock;
  // The slot key is the day text followed by the hour in decimal, e.g. DIA "L" and HORA 3 give
  // "L3"; it must match DIHO in DIASHORAST.
  result.slot_key = row.dia + std::to_string(row.hora);
  if (const auto* slot = lookups.FindSlot(result.slot_key)) {
    texts[kDiaSemana] = slot->dia;
    texts[kTramo] = slot->coddiho;
    start_clock = slot->hora_desde;
    end_clock = slot->hora_hasta;
    result.slot_found = true;
  }

  // A blank room leaves kDependencia unwritten rather than storing spaces.
  if (!IsBlank(row.aula)) texts[kDependencia] = row.aula;

  if (const AnsiString* unit_key = lookups.FindUnitKey(row.codgrupo)) {
    texts[kUnidad] = *unit_key;
    result.unit_found = true;
  }

  // When no slot matched, the clocks stay empty and are still passed to conversion, so any failure
  // is reported with this slot key.
  texts[kHorIni] = SlotMinutes(start_clock, "HORADESDE", result.slot_key);
  texts[kHorFin] = SlotMinutes(end_clock, "HORAHASTA", result.slot_key);

  // The fallback "1" applies only after both the row and ASIGNOMT gave no activity.
  if (IsBlank(activity)) activity = "1";
  texts[kActividad] = activity;
  texts[kInicio] = start_text;
  texts[kFin] = end_text;
  return result;
}

AnsiString ClockToMinutes(const AnsiString& clock_text) {
  AnsiString text = clock_text;
  // A four-character clock like "9:30" gets a leading zero to become "09:30", so the hours are
  // always the first two characters.
  if (text.size() < 5) text.insert(text.begin(), '0');
  std::string_view view = text;
  std::string_view hours = view.substr(0, 2);
  // After padding, only an empty input is shorter than two characters; then the whole padded text
  // is used as minutes.
  std::string_view minutes = view.size() < 2 ? view : view.substr(view.size() - 2);
  // Worked example: "09:30" gives hours "09" and minutes "30", so 9 * 60 + 30 = 570; the 64-bit
  // product keeps large hour values from overflowing.
  const std::int64_t total =
      std::int64_t{os::StrToInt(hours)} * 60 + std::int64_t{os::StrToInt(minutes)};
  return std::to_string(total);
}

}  // namespace orvida::timetable
