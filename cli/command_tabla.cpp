// transorvida tabla: shows a working table, or any dBase table, as aligned columns or as CSV.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "formats/notices.h"
#include "formats/working_tables.h"
#include "platform/dbase/code_page.h"
#include "platform/dbase/table.h"
#include "platform/os/error.h"
#include "platform/os/text.h"

namespace orvida::cli {
namespace {

// The help that --help prints. Its first paragraph, up to the first blank line, is also the usage
// that ReportUsage prints after a wrong command line. The "Opciones:" paragraph keeps its entries
// indented by two and their continuations deeper, so that the manual writer lays it out as a
// tagged list.
constexpr std::string_view kTablaHelp =
    "Uso: transorvida tabla [--carpeta DIR] NOMBRE|ARCHIVO.DBF [--csv]\n"
    "\n"
    "Muestra una tabla: los nombres de los campos como cabecera y una fila por línea, en\n"
    "columnas alineadas. NOMBRE es una tabla de la carpeta de trabajo (ASIGNOMT, SOLUC...,\n"
    "sin distinguir mayúsculas); un nombre que termina en .DBF se abre tal cual. La tabla se\n"
    "abre compartida y no se modifica.\n"
    "\n"
    "Los valores lógicos salen como T o F, las fechas como AAAA-MM-DD, los campos memo como\n"
    "(memo) y los campos vacíos vacíos. El texto se muestra en UTF-8, leído en la página de\n"
    "códigos que declara la tabla: la de un archivo .cpg junto a ella (\"850\", \"UTF-8\"...) o,\n"
    "si no lo hay, la del byte de idioma de su cabecera; Windows-1252 si no declara ninguna.\n"
    "Lo que la tabla tiene de extraño (filas que su cabecera cuenta y el archivo no contiene, una\n"
    "página de códigos que no se sabe leer) sale tras la tabla, en la salida de errores, en\n"
    "líneas que empiezan por \"aviso: \".\n"
    "\n"
    "Opciones:\n"
    "  --carpeta DIR   Carpeta de las tablas de trabajo (por omisión C:\\KTEMP).\n"
    "  --csv           Escribe CSV: comas, comillas dobles donde hagan falta (RFC 4180),\n"
    "                  UTF-8 sin BOM.\n"
    "  --help          Muestra esta ayuda.\n"
    "\n"
    "Termina con 0 si la tabla se mostró, 1 si no se pudo leer y 2 si la orden está mal\n"
    "escrita.\n";

// Compares only the last four bytes, without regard to case: "alumnos.Dbf" and ".dbf" match, while
// "DBF" is too short and does not. A name that matches is opened as a path, not looked up in the
// working folder.
bool EndsWithDbf(std::string_view name) {
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".dbf";
}

// Characters on screen: UTF-8 continuation bytes take no column.
std::size_t Width(std::string_view utf8) {
  // Counts every byte that is not a continuation byte. "Mónica" is 7 bytes: the ó is C3 B3, and
  // only C3 counts, so it is 6 columns wide.
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Quotes only when the value holds a comma, a double quote, CR or LF, and doubles each quote
// inside. For example, a"b,c becomes "a""b,c", while plain text and the empty string pass through
// unchanged.
std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// These field type letters are right-aligned in the column view. Every other type is left-aligned.
bool IsNumeric(char type) {
  return type == 'N' || type == 'F' || type == 'I' || type == '+' || type == 'O' || type == 'Y';
}

// How the text of a table becomes UTF-8: in the code page the table declares, else as
// Windows-1252.
class TextDecoder {
 public:
  // `cpg` is the code page of a .cpg file beside the table, which wins over the header's byte.
  TextDecoder(const dbase::Table& table, const std::optional<dbase::CodePage>& cpg,
              const std::string& name, std::vector<formats::Notice>& notices) {
    // The .cpg code page is used first. Only without it is the header's language driver byte
    // consulted, and a byte of 0 declares nothing, so it falls back to Windows-1252 without a
    // notice. A nonzero byte that maps to no code page adds a notice and falls back too.
    std::optional<dbase::CodePage> code_page = cpg;
    const std::uint8_t driver = table.LanguageDriver();
    if (!code_page && driver != 0) {
      code_page = dbase::CodePageOfLanguageDriver(driver);
      if (!code_page) {
        notices.push_back(
            {"página de códigos desconocida", name, -1, "",
             dbase::DescribeUnknownLanguageDriver(driver) + "; se muestra como Windows-1252."});
      }
    }
    // With no code page, or with Windows-1252, decoder_ stays empty and ToUtf8 goes through
    // os::AnsiToUtf8.
    if (!code_page || code_page->IsWindows1252()) return;
    // If the decoder's constructor throws Error, emplace leaves the optional empty. The table is
    // still shown through the fallback, with a notice naming the declared page.
    try {
      decoder_.emplace(code_page->charset);
    } catch (const Error&) {
      notices.push_back({"página de códigos desconocida", name, -1, "",
                         "declara la página de códigos " + code_page->shown +
                             ", que este sistema no sabe convertir; se muestra como "
                             "Windows-1252."});
    }
  }

  std::string ToUtf8(const os::AnsiString& text) {
    return decoder_ ? decoder_->ToUtf8(text) : os::AnsiToUtf8(text);
  }

 private:
  // Empty means no declared code page, or one that could not be converted.
  std::optional<os::CodePageDecoder> decoder_;
};

// CSV writes the header first and then each record as soon as it is read. The aligned view must
// keep every row in memory, because a column's width is its widest cell, known only after the last
// record. Field names always go through os::AnsiToUtf8, never through the table's decoder.
void PrintTable(dbase::Table& table, TextDecoder& text, bool csv, std::ostream& out) {
  const std::vector<dbase::FieldInfo>& fields = table.Fields();
  if (csv) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      out << (i ? "," : "") << CsvField(os::AnsiToUtf8(fields[i].name));
    }
    out << '\n';
  }
  std::vector<std::vector<std::string>> rows;
  // Reads the records in the table's own order, from First until Eof.
  for (table.First(); !table.Eof(); table.Next()) {
    std::vector<std::string> row;
    row.reserve(fields.size());
    for (const dbase::FieldInfo& field : fields) {
      // A memo's text lives in another file, which is not read; the cell says it is there.
      row.push_back(table.HoldsMemo(field.name) ? std::string("(memo)")
                                                : text.ToUtf8(table.GetText(field.name)));
    }
    if (csv) {
      for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << CsvField(row[i]);
      out << '\n';
    } else {
      rows.push_back(std::move(row));
    }
  }
  // In CSV mode nothing was stored and everything is already written.
  if (csv) return;

  std::vector<std::size_t> widths;
  widths.reserve(fields.size());
  // Widths start at the header's, so a column is never narrower than its name. For example, NOMBRE
  // (6) over "Ana" (3) and "Mónica" (6) stays 6 wide.
  for (const dbase::FieldInfo& field : fields) widths.push_back(Width(os::AnsiToUtf8(field.name)));
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  }
  auto print_line = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) line += "  ";
      // This never goes negative: widths[i] is the maximum over the header and all rows, this cell
      // included.
      const std::string padding(widths[i] - Width(cells[i]), ' ');
      // Numbers line up on the right, everything else on the left.
      line += IsNumeric(fields[i].type) ? padding + cells[i] : cells[i] + padding;
    }
    // Drops the trailing padding of a left-aligned last column. A line of only spaces becomes
    // empty, because npos + 1 wraps to 0.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const dbase::FieldInfo& field : fields) names.push_back(os::AnsiToUtf8(field.name));
  print_line(names);
  for (const auto& row : rows) print_line(row);
}

// A .DBF argument is opened as given, and no working folder is resolved. A name is looked up in
// the working folder, which must exist. The .dbf path is kept in both cases because the .cpg file
// is looked for beside it. The notices gathered by the decoder and by the row count are written
// only after the table.
void Tabla(const ParsedLine& line, const Invocation& call) {
  const std::string& name = line.positional;
  const bool is_file = EndsWithDbf(name);
  std::optional<formats::WorkingFolder> folder;
  if (!is_file) folder.emplace(ResolveWorkingFolder(line.carpeta, call.env));
  const std::filesystem::path dbf = is_file ? os::PathFromUtf8(name) : folder->DbfPath(name);
  dbase::Table table =
      is_file ? dbase::Table::Open(dbf, dbase::OpenMode::kShared, name) : folder->OpenShared(name);
  const std::string& shown = table.shown_name();
  std::vector<formats::Notice> notices;
  TextDecoder text(table, dbase::ReadCpgBeside(dbf, shown), shown, notices);
  PrintTable(table, text, line.Has("--csv"), call.out);

  // Non-empty when the header counts rows the file does not hold. The notice gives the number
  // actually stored, which is the number just printed.
  const std::string missing = dbase::DescribeMissingRows(table);
  if (!missing.empty()) {
    notices.push_back(
        {"filas que faltan", shown, -1, "",
         missing + "; se muestran esas " + std::to_string(table.StoredRecordCount()) + "."});
  }
  // After the table, where a reader's eye ends, and apart from it so that the table or the CSV
  // on the standard output stays clean.
  call.out.flush();
  // Each notice goes on its own line starting with "aviso: ", as the help promises.
  for (const formats::Notice& notice : notices) {
    call.err << "aviso: " << formats::FormatNotice(notice) << '\n';
  }
}

}  // namespace

// Built once, on the first call. The positional is not marked is_file, because a table name is not
// a path and the front must not check it for existence.
const Command& TablaCommand() {
  static const Command command{
      .word = "tabla",
      .line = {.program = "transorvida tabla",
               .help = kTablaHelp,
               .takes_carpeta = true,
               .flags = {"--csv"},
               .positional = Positional{.placeholder = "NOMBRE|ARCHIVO.DBF",
                                        .what = "la tabla",
                                        .only_one = "una sola tabla"}},
      .body = Tabla};
  return command;
}

}  // namespace orvida::cli
