/*
 * Turns TRAMOS_HORARIOS into two day-by-slot tables. The first pass writes DIASHORAST2 with seven
 * rows per slot, numbered in document order, and keeps each slot's start minute in ORDEN. The
 * second pass reads those rows back through the ORDEN index and copies them to DIASHORAST,
 * renumbering periods so that each distinct start minute gets the next number. Both tables are
 * created empty before either pass.
 */
#include "convert/time_slots.h"

#include <string>

#include "convert/step_support.h"
#include "formats/working_tables.h"

namespace orvida::convert {
namespace {

constexpr int kDaysPerWeek = 7;

// Decimal text, with a "0" in front of a single character.
std::string TwoDigits(std::int64_t value) {
  std::string text = std::to_string(value);
  // Only a single character is padded: 5 gives '05', but -5 stays '-5' and 123 stays '123'.
  if (text.size() == 1) text.insert(text.begin(), '0');
  return text;
}

}  // namespace

std::string MinutesToClock(std::int32_t minutes) {
  const std::int64_t k = minutes;
  // Hours round down, minutes keep the sign of the value: -30 is "-1:-30".
  const std::int64_t truncated = k / 60;
  // Floor division: a negative value with a remainder goes one hour lower, so -90 truncates to -1
  // and then becomes -2.
  const std::int64_t hours = (k % 60 != 0 && k < 0) ? truncated - 1 : truncated;
  // The remainder uses the truncated quotient, so -90 gives -90 - (-60) = -30, and the text is
  // '-2:-30'.
  const std::int64_t rest = k - 60 * truncated;
  return TwoDigits(hours) + ":" + TwoDigits(rest);
}

void ExportarTramos(const StepContext& context) {
  context.folder.CreateTable(formats::DefinitionOf("DIASHORAST"));
  context.folder.CreateTable(formats::DefinitionOf("DIASHORAST2"));

  // First pass: every slot in document order, seven days each, its start minute as the key.
  dbase::Table scratch = OpenForFilling(context.folder, "DIASHORAST2");
  const dbase::Table::FieldHandle scratch_diho = scratch.Handle("DIHO");
  const dbase::Table::FieldHandle scratch_dia = scratch.Handle("DIA");
  const dbase::Table::FieldHandle scratch_hora = scratch.Handle("HORA");
  const dbase::Table::FieldHandle scratch_textohor = scratch.Handle("TEXTOHOR");
  const dbase::Table::FieldHandle scratch_coddiho = scratch.Handle("CODDIHO");
  const dbase::Table::FieldHandle scratch_horadesde = scratch.Handle("HORADESDE");
  const dbase::Table::FieldHandle scratch_horahasta = scratch.Handle("HORAHASTA");
  const dbase::Table::FieldHandle scratch_minutos = scratch.Handle("MINUTOS");
  const dbase::Table::FieldHandle scratch_orden = scratch.Handle("ORDEN");
  // Counts every record read, so slot numbers follow document order, not start time.
  int slot = 1;
  int scratch_rows = 0;
  context.document.ReadSection(
      kTimeSlotsRead,
      [&](const formats::Record& record) {
        const AnsiString& code = record.Value(0);
        const AnsiString& label = record.Value(1);
        // Converted before the slot's first row, start before end, so a slot with a bad number
        // leaves no row behind.
        const std::int32_t start = os::StrToInt(record.Value(2));
        const std::int32_t end = os::StrToInt(record.Value(3));
        const std::string from = MinutesToClock(start);
        const std::string to = MinutesToClock(end);
        // Computed in 64 bits so that extreme start and end values cannot overflow; 480 to 535
        // gives '55'.
        const std::string length = std::to_string(std::int64_t{end} - std::int64_t{start});
        const std::string slot_text = std::to_string(slot);
        for (int day = 1; day <= kDaysPerWeek; ++day) {
          const std::string day_text = std::to_string(day);
          scratch.Append();
          // Days are one digit, so day 3 of slot 12 gives '312', and no two rows of the first pass
          // share a DIHO.
          scratch.SetText(scratch_diho, day_text + slot_text);
          scratch.SetText(scratch_dia, day_text);
          scratch.SetText(scratch_hora, slot_text);
          scratch.SetText(scratch_textohor, label);
          scratch.SetText(scratch_coddiho, code);
          scratch.SetText(scratch_horadesde, from);
          scratch.SetText(scratch_horahasta, to);
          scratch.SetText(scratch_minutos, length);
          // Kept as an integer so the index orders starts by number, 545 before 1500.
          scratch.SetInteger(scratch_orden, start);
          scratch.Post();
          ++scratch_rows;
        }
        ++slot;
      },
      context.notices);
  // The first table's count is reported before it is reread.
  context.Written({"ExportarTramos", "DIASHORAST2", scratch_rows, scratch_rows});

  // Second pass: in start-minute order (equal starts in document order); the period number
  // grows with every new start minute.
  scratch.SetIndexOrder("ORDEN");
  scratch.First();
  // An empty table leaves last at 0 and the loop below writes nothing; otherwise the first start
  // keeps the first period at 1.
  std::int32_t last = scratch.Eof() ? 0 : scratch.GetInteger(scratch_orden);
  int period = 1;
  dbase::Table grid = OpenForFilling(context.folder, "DIASHORAST");
  const dbase::Table::FieldHandle grid_diho = grid.Handle("DIHO");
  const dbase::Table::FieldHandle grid_dia = grid.Handle("DIA");
  const dbase::Table::FieldHandle grid_hora = grid.Handle("HORA");
  const dbase::Table::FieldHandle grid_textohor = grid.Handle("TEXTOHOR");
  const dbase::Table::FieldHandle grid_coddiho = grid.Handle("CODDIHO");
  const dbase::Table::FieldHandle grid_horadesde = grid.Handle("HORADESDE");
  const dbase::Table::FieldHandle grid_horahasta = grid.Handle("HORAHASTA");
  const dbase::Table::FieldHandle grid_minutos = grid.Handle("MINUTOS");
  int grid_rows = 0;
  for (; !scratch.Eof(); scratch.Next()) {
    const std::int32_t start = scratch.GetInteger(scratch_orden);
    // Only a strictly larger start opens a new period: starts 480, 480, 535 give periods 1, 1, 2,
    // each for all seven of its day rows.
    if (start > last) {
      ++period;
      last = start;
    }
    // The day is carried over; the slot number is replaced by the period in DIHO and HORA.
    const AnsiString day_text = scratch.GetText(scratch_dia);
    const std::string period_text = std::to_string(period);
    grid.Append();
    grid.SetText(grid_diho, day_text + period_text);
    grid.SetText(grid_dia, day_text);
    grid.SetText(grid_hora, period_text);
    grid.SetText(grid_textohor, scratch.GetText(scratch_textohor));
    grid.SetText(grid_coddiho, scratch.GetText(scratch_coddiho));
    grid.SetText(grid_horadesde, scratch.GetText(scratch_horadesde));
    grid.SetText(grid_horahasta, scratch.GetText(scratch_horahasta));
    grid.SetText(grid_minutos, scratch.GetText(scratch_minutos));
    grid.Post();
    ++grid_rows;
  }
  scratch.Close();
  grid.Close();
  context.Written({"ExportarTramos", "DIASHORAST", grid_rows, grid_rows});
}

}  // namespace orvida::convert
