/*
 * Writes a SOLUC table the way a solver would, so that the import can run without one. It first
 * reads the teachers, rooms, grid cells, assignments and activity codes from working tables opened
 * shared, closing them before anything is written. It then leaves about a tenth of the teachers
 * idle and places each hour of each assignment in a grid cell, preferring cells where neither the
 * teacher nor the class unit is busy. Finally it creates SOLUC anew and appends one row per hour.
 * Every random choice comes from one seeded Random, so a seed and the same tables always give the
 * same rows.
 */
#include "tools/host_simulation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/os/error.h"
#include "platform/os/text.h"

namespace orvida::tools {

namespace {

using os::AnsiString;

// SplitMix64: a small generator whose sequence is the same on every platform and library, so
// that a seed always gives the same SOLUC (std::uniform_int_distribution is not portable).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound), bound > 0, without modulo bias.
  std::size_t Below(std::size_t bound) {
    // Values at or above the largest multiple of `bound` are drawn again, so every remainder is
    // equally likely: for bound 10, UINT64_MAX % 10 is 5, and the six values from the limit upward
    // are rejected.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t value;
    do {
      value = Next();
    } while (value >= limit);
    return static_cast<std::size_t>(value % bound);
  }

  // True with probability percent / 100.
  bool Chance(int percent) { return Below(100) < static_cast<std::size_t>(percent); }

 private:
  std::uint64_t state_;
};

struct Cell {
  int dia;
  int hora;
};

struct Assignment {
  AnsiString casig;
  AnsiString cgrup;
  AnsiString cprof;
  AnsiString ctarea;
  int horas = 0;
};

// DIA and HORA stay 0 for an hour that gets no cell, which is how SOLUC marks a period not placed.
struct SolucRowOut {
  AnsiString prof;
  int dia = 0;
  int hora = 0;
  AnsiString asig;
  AnsiString codgrupo;
  AnsiString tarea;
  AnsiString aula;
};

// Returns false instead of throwing, so a row whose text is not an integer is skipped by its
// caller.
bool ParseInt(const AnsiString& text, int& value) {
  try {
    value = os::StrToInt(text);
    return true;
  } catch (const ConversionError&) {
    return false;
  }
}

// Keeps the first occurrence of each non-empty code, in table order.
std::vector<AnsiString> DistinctCodes(dbase::Table& table, std::string_view field) {
  std::vector<AnsiString> codes;
  std::set<AnsiString> seen;
  for (table.First(); !table.Eof(); table.Next()) {
    AnsiString code = table.GetText(field);
    if (code.empty() || !seen.insert(code).second) continue;
    codes.push_back(std::move(code));
  }
  return codes;
}

// The grid of days 1 to 5: each distinct (DIA, HORA) of DIASHORAST, in table order.
std::vector<Cell> GridCells(dbase::Table& table) {
  std::vector<Cell> cells;
  std::set<std::pair<int, int>> seen;
  for (table.First(); !table.Eof(); table.Next()) {
    Cell cell{};
    if (!ParseInt(table.GetText("DIA"), cell.dia) || !ParseInt(table.GetText("HORA"), cell.hora)) {
      continue;
    }
    // Day 0 is how SOLUC marks an unplaced period, so a grid cell must have DIA 1 to 5 and HORA at
    // least 1.
    if (cell.dia < 1 || cell.dia > 5 || cell.hora < 1) continue;
    if (seen.insert({cell.dia, cell.hora}).second) cells.push_back(cell);
  }
  return cells;
}

std::vector<Assignment> Assignments(dbase::Table& table) {
  std::vector<Assignment> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    Assignment row;
    row.casig = table.GetText("CASIG");
    row.cgrup = table.GetText("CGRUP");
    row.cprof = table.GetText("CPROF");
    row.ctarea = table.GetText("CTAREA");
    const double horas = table.GetFloat("HORAS");
    // Hours are rounded up (2.5 gives 3); a value that is not positive, or is 1000 or more, gives
    // 0, and such an assignment writes no rows.
    row.horas = horas > 0 && horas < 1000 ? static_cast<int>(std::ceil(horas)) : 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The codes of the activities (ASIGNOMT rows marked ESTAREA) that a host may write in TAREA.
std::vector<AnsiString> ActivityCodes(dbase::Table& table) {
  std::vector<AnsiString> codes;
  std::set<AnsiString> seen;
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.GetText("ESTAREA") != "T") continue;
    AnsiString code = table.GetText("CODTAREA");
    if (!code.empty() && seen.insert(code).second) codes.push_back(std::move(code));
  }
  return codes;
}

// Busy cells per teacher or class unit.
class Occupancy {
 public:
  explicit Occupancy(std::size_t cells) : cells_(cells) {}
  // The first call for a code allocates its row of cells, all free. std::map keeps references to
  // its values valid as other codes are added, so a caller may hold two of them at once.
  std::vector<bool>& Of(const AnsiString& who) {
    auto [it, inserted] = busy_.try_emplace(who);
    if (inserted) it->second.assign(cells_, false);
    return it->second;
  }

 private:
  std::size_t cells_;
  std::map<AnsiString, std::vector<bool>> busy_;
};

}  // namespace

const std::vector<dbase::FieldDef>& SimulatedSolucFields() {
  static const std::vector<dbase::FieldDef> fields = {
      {"PROF", dbase::FieldType::kText, 4},     {"DIA", dbase::FieldType::kInteger, 0},
      {"HORA", dbase::FieldType::kInteger, 0},  {"ASIG", dbase::FieldType::kText, 4},
      {"CODGRUPO", dbase::FieldType::kText, 4}, {"TAREA", dbase::FieldType::kText, 12},
      {"AULA", dbase::FieldType::kText, 4},
  };
  return fields;
}

SimulationReport WriteSolvedSoluc(const formats::WorkingFolder& folder,
                                  const SimulationOptions& options) {
  std::vector<AnsiString> teachers;
  std::vector<AnsiString> rooms;
  std::vector<Cell> cells;
  std::vector<Assignment> assignments;
  std::vector<AnsiString> activity_codes;
  {
    dbase::Table proft = folder.OpenShared("PROFT");
    teachers = DistinctCodes(proft, "ABREV");
    dbase::Table aulat = folder.OpenShared("AULAT");
    rooms = DistinctCodes(aulat, "ABREV");
    dbase::Table diashorast = folder.OpenShared("DIASHORAST");
    cells = GridCells(diashorast);
    dbase::Table asigt = folder.OpenShared("ASIGT");
    assignments = Assignments(asigt);
    dbase::Table asignomt = folder.OpenShared("ASIGNOMT");
    activity_codes = ActivityCodes(asignomt);
  }
  // These checks come after the tables are read, so a missing table or field is reported before
  // them.
  if (options.rows && *options.rows < 0) throw Error("El número de filas no puede ser negativo");
  if (options.rows && *options.rows > 0 && assignments.empty()) {
    throw Error("La tabla " + folder.ShownName("ASIGT") + " no tiene filas: no hay periodos que " +
                "colocar");
  }

  Random random(options.seed);
  SimulationReport report;
  report.teachers = static_cast<int>(teachers.size());
  report.grid_cells = static_cast<int>(cells.size());

  // About one teacher in ten stays idle; at least one teacher keeps periods.
  std::vector<AnsiString> shuffled = teachers;
  // Fisher–Yates shuffle: the first `idle` teachers of the shuffled list become the idle ones.
  for (std::size_t i = shuffled.size(); i > 1; --i) {
    std::swap(shuffled[i - 1], shuffled[random.Below(i)]);
  }
  // A tenth of the teachers, rounded half up: 15 gives 2, 14 gives 1, 4 gives 0.
  std::size_t idle = (teachers.size() + 5) / 10;
  if (!teachers.empty() && idle >= teachers.size()) idle = teachers.size() - 1;
  const std::set<AnsiString> idle_set(shuffled.begin(),
                                      shuffled.begin() + static_cast<std::ptrdiff_t>(idle));
  std::vector<AnsiString> active;
  for (const AnsiString& code : teachers) {
    if (idle_set.count(code) == 0) active.push_back(code);
  }
  const std::set<AnsiString> active_set(active.begin(), active.end());
  std::vector<int> load(active.size(), 0);  // hours given to each active teacher
  report.idle_teachers = static_cast<int>(idle);

  Occupancy teacher_busy(cells.size());
  Occupancy unit_busy(cells.size());
  std::vector<SolucRowOut> out;
  // Without a row count there is no cap, and each assignment is placed once.
  const std::size_t wanted = options.rows ? static_cast<std::size_t>(*options.rows) : SIZE_MAX;

  auto place_assignment = [&](const Assignment& assignment) {
    SolucRowOut base;
    // The assignment keeps its own teacher when that teacher is active. Otherwise it goes to a
    // least-loaded teacher, and `prof` stays empty when no teacher is active. `load` counts only
    // the hours given this way.
    if (active_set.count(assignment.cprof) != 0) {
      base.prof = assignment.cprof;
    } else if (!active.empty()) {
      // The least loaded teacher (one of them, at random), as a timetabler shares out the work.
      std::vector<std::size_t> least;
      // Collects every index that has the lowest load: loads {2, 0, 0} give {1, 2}.
      for (std::size_t t = 0; t < active.size(); ++t) {
        if (!least.empty() && load[t] > load[least.front()]) continue;
        if (!least.empty() && load[t] < load[least.front()]) least.clear();
        least.push_back(t);
      }
      const std::size_t chosen_teacher = least[random.Below(least.size())];
      load[chosen_teacher] += assignment.horas;
      base.prof = active[chosen_teacher];
    }
    base.asig = assignment.casig;
    base.codgrupo = assignment.cgrup;

    // Cells free for both the teacher and the class unit first, then any other cell; each
    // hour of the assignment gets a different cell.
    std::vector<bool>& teacher_cells = teacher_busy.Of(base.prof);
    std::vector<bool>& unit_cells = unit_busy.Of(base.codgrupo);
    std::vector<std::size_t> free_cells;
    std::vector<std::size_t> other_cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      (teacher_cells[c] || unit_cells[c] ? other_cells : free_cells).push_back(c);
    }
    std::vector<std::size_t> chosen;
    // Each pick is swapped with the last entry and popped, so no cell is chosen twice for one
    // assignment; the other cells are used only once the free ones run out.
    for (auto* pool : {&free_cells, &other_cells}) {
      while (chosen.size() < static_cast<std::size_t>(assignment.horas) && !pool->empty()) {
        std::size_t pick = random.Below(pool->size());
        chosen.push_back((*pool)[pick]);
        (*pool)[pick] = pool->back();
        pool->pop_back();
      }
    }
    // Sorted by day and then hour, so the hours of one assignment take their cells in time order.
    std::sort(chosen.begin(), chosen.end(), [&](std::size_t a, std::size_t b) {
      return std::pair(cells[a].dia, cells[a].hora) < std::pair(cells[b].dia, cells[b].hora);
    });

    // Stops as soon as `wanted` rows exist, which may be partway through an assignment.
    for (int hour = 0; hour < assignment.horas && out.size() < wanted; ++hour) {
      SolucRowOut row = base;
      const bool has_cell = static_cast<std::size_t>(hour) < chosen.size();
      // An hour beyond the chosen cells (more hours than grid cells), or one in twenty by chance,
      // stays unplaced. Only placed hours mark their cell busy.
      if (has_cell && !random.Chance(5)) {
        const std::size_t c = chosen[hour];
        row.dia = cells[c].dia;
        row.hora = cells[c].hora;
        teacher_cells[c] = true;
        unit_cells[c] = true;
      }
      if (random.Chance(15)) {
        // TAREA is a random activity code when ASIGNOMT marks any, else the assignment's CTAREA,
        // else "1".
        row.tarea = !activity_codes.empty() ? activity_codes[random.Below(activity_codes.size())]
                    : !assignment.ctarea.empty() ? assignment.ctarea
                                                 : "1";
      }
      if (!rooms.empty() && random.Chance(50)) row.aula = rooms[random.Below(rooms.size())];
      out.push_back(std::move(row));
    }
  };

  if (options.rows) {
    // Cycle through the assignments; an assignment without hours still counts for nothing.
    bool any_hours = false;
    for (const Assignment& a : assignments) any_hours = any_hours || a.horas > 0;
    // If no assignment had hours, the cycle below would never add a row and would not end.
    if (!any_hours && wanted > 0) {
      throw Error("Ninguna fila de " + folder.ShownName("ASIGT") + " tiene HORAS: no hay " +
                  "periodos que colocar");
    }
    // Cycles through the assignments until enough rows exist; the earlier checks ensure
    // `assignments` is not empty whenever `wanted` is above 0.
    for (std::size_t i = 0; out.size() < wanted; i = (i + 1) % assignments.size()) {
      place_assignment(assignments[i]);
    }
  } else {
    for (const Assignment& a : assignments) place_assignment(a);
  }

  report.soluc = folder.DbfPath("SOLUC");
  const std::string shown = folder.ShownName("SOLUC");
  // SOLUC is created anew with the fields of SimulatedSolucFields and then opened exclusively to
  // append the rows.
  dbase::CreateTable(report.soluc, SimulatedSolucFields(), {}, shown);
  dbase::Table soluc = dbase::Table::Open(report.soluc, dbase::OpenMode::kExclusive, shown);
  for (const SolucRowOut& row : out) {
    soluc.Append();
    soluc.SetText("PROF", row.prof);
    soluc.SetInteger("DIA", row.dia);
    soluc.SetInteger("HORA", row.hora);
    soluc.SetText("ASIG", row.asig);
    soluc.SetText("CODGRUPO", row.codgrupo);
    soluc.SetText("TAREA", row.tarea);
    soluc.SetText("AULA", row.aula);
    soluc.Post();
    ++report.rows;
    (row.dia == 0 ? report.unplaced : report.placed)++;
  }
  soluc.Close();
  return report;
}

}  // namespace orvida::tools
