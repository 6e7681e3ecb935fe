// transorvida tabla, run in-process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/commands.h"
#include "formats/working_tables.h"
#include "platform/os/paths.h"
#include "testing/dbase_bytes.h"
#include "tests/support/cli_runner.h"
#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace orvida::cli {
namespace {

using orvida::testing::TempFolder;

using orvida::testing::CliOutcome;

CliOutcome RunTablaWith(std::vector<std::string> args) {
  args.insert(args.begin(), "tabla");
  // The drive C folder points nowhere: every test names its folder or file.
  return orvida::testing::RunTransorvida(std::move(args),
                                         {"/nonexistent-drive-c", std::nullopt, std::nullopt});
}

// Writes two PROFT rows with single-byte accented text, a comma and quotes in NOMBRE, a negative
// DNI, and DEPART and X_EMPLEADO left empty in the first row. F_TOMAPOS is never set. The tests
// expect this text back in UTF-8.
void FillProft(const TempFolder& temp) {
  const formats::WorkingFolder folder(temp.path());
  folder.CreateTable(formats::DefinitionOf("PROFT"));
  dbase::Table table = folder.OpenShared("PROFT");
  table.Append();
  table.SetText("ABREV", "MU\xD1O");
  table.SetText("NOMBRE", "Mu\xF1oz, Ana \"la \x80\"");
  table.SetInteger("DNI", 12345678);
  table.Post();
  table.Append();
  table.SetText("ABREV", "PE");
  table.SetText("NOMBRE", "P\xE9rez");
  table.SetText("DEPART", "Lengua");
  table.SetInteger("DNI", -5);
  table.SetText("X_EMPLEADO", "E1");
  table.Post();
}

TEST(TablaTest, AlignedColumns) {
  TempFolder temp;
  FillProft(temp);
  const CliOutcome r = RunTablaWith({"--carpeta", temp.str(), "proft"});
  EXPECT_EQ(r.exit_code, kExitOk) << r.err;
  // Each column is as wide as its widest cell plus two blanks, counted in characters rather than
  // UTF-8 bytes. DNI is right-aligned, so -5 ends under 12345678. Each row stops after its last
  // non-empty cell.
  EXPECT_EQ(r.out,
            "ABREV  NOMBRE             DEPART       DNI  X_EMPLEADO  F_TOMAPOS\n"
            "MUÑO   Muñoz, Ana \"la €\"          12345678\n"
            "PE     Pérez              Lengua        -5  E1\n");
  EXPECT_EQ(r.err, "");
}

TEST(TablaTest, CsvQuotesWhereNeededInUtf8) {
  TempFolder temp;
  FillProft(temp);
  // The name is matched whatever its case, and options may follow the name and take their value
  // after '=' as well as in the next argument.
  const CliOutcome r = RunTablaWith({"PROFT", "--csv", "--carpeta=" + temp.str()});
  EXPECT_EQ(r.exit_code, kExitOk) << r.err;
  // Only cells holding a comma or a quote are quoted, with their quotes doubled, and an empty cell
  // leaves nothing between its commas.
  EXPECT_EQ(r.out,
            "ABREV,NOMBRE,DEPART,DNI,X_EMPLEADO,F_TOMAPOS\n"
            "MUÑO,\"Muñoz, Ana \"\"la €\"\"\",,12345678,,\n"
            "PE,Pérez,Lengua,-5,E1,\n");
}

TEST(TablaTest, AnyDbfFileWithDatesLogicalsAndDecimals) {
  TempFolder temp;
  // A dBase III table built byte by byte: C 3, D 8, L 1, N 6.2; one live row, one deleted.
  std::string bytes(32, '\0');
  bytes[0] = 0x03;
  // The row count at offset 4 is the two rows written below.
  bytes[4] = 2;
  // The header length at offset 8 is 32 bytes of header, four 32-byte field descriptors and the
  // one terminator byte appended after them, 161 in all.
  bytes[8] = static_cast<char>(32 + 4 * 32 + 1);
  // The record length at offset 10 is the deletion flag byte plus the field widths, 1 + 3 + 8 + 1
  // + 6 = 19, which is the length of each row string below.
  bytes[10] = 1 + 3 + 8 + 1 + 6;
  bytes[29] = 0x58;
  const struct {
    const char* name;
    char type;
    int length;
    int decimals;
  } fields[] = {{"COD", 'C', 3, 0}, {"FECHA", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"HORAS", 'N', 6, 2}};
  for (const auto& f : fields) {
    std::string d(32, '\0');
    d.replace(0, std::strlen(f.name), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    bytes += d;
  }
  bytes += "\x0D";
  bytes += " A  20240307F  4.50";
  // The leading '*' marks this row as deleted; a blank marks a live row.
  bytes += "*B  20240308T  1.00";
  bytes += "\x1A";
  std::ofstream(temp.path() / "otra.dbf", std::ios::binary) << bytes;

  const CliOutcome r = RunTablaWith({(temp.path() / "otra.dbf").string(), "--csv"});
  EXPECT_EQ(r.exit_code, kExitOk) << r.err;
  // Only the live row is shown: its date as YYYY-MM-DD, its logical as the letter stored, and its
  // number without the blanks and the trailing zero.
  EXPECT_EQ(r.out, "COD,FECHA,OK,HORAS\nA,2024-03-07,F,4.5\n");
}

// Tables as other programs leave them: the text in the code page they declare, memo fields, a
// header counting rows the file does not hold. The table stays on stdout, what is odd about it
// goes to stderr.
TEST(TablaTest, ShowsWhatTheFileDeclaresAndReportsWhatIsOdd) {
  using dbase::testing::ShortHeaderTable;
  const std::vector<dbase::testing::RawField> fields = {{"NOMBRE", 'C', 4}};
  // Each row is a blank deletion flag followed by four bytes of NOMBRE. The bytes above 0x7F read
  // differently in Windows-1252 and in code page 850, which is what the two expected CSVs tell
  // apart.
  const std::vector<std::string> rows = {" \xA5o  ", " \x80\xD1  ", " ok  "};
  struct Case {
    std::string name;
    std::uint8_t driver;
    std::uint32_t count;
    std::string cpg;  // "" for no .cpg file
    std::string out;  // the CSV
    std::string err;
  };
  const std::string csv_1252 = "NOMBRE\n\u00A5o\n€Ñ\nok\n";
  const std::string csv_850 = "NOMBRE\nÑo\nÇÐ\nok\n";
  // The header's driver byte picks the code page, and 0x00 falls back to Windows-1252. A .cpg file
  // next to the table overrides the header, with a trailing CR LF or a CP prefix accepted. A count
  // above the rows present, an unknown driver, or a code page the system cannot convert each gives
  // a warning, but the CSV still comes out.
  const std::vector<Case> cases = {
      {"Windows-1252", 0x58, 3, "", csv_1252, ""},
      {"no code page declared", 0x00, 3, "", csv_1252, ""},
      {"code page 850", 0x02, 3, "", csv_850, ""},
      {"dBase's id of 850", 0x37, 3, "", csv_850, ""},
      {"a .cpg wins over the header", 0x58, 3, "850\r\n", csv_850, ""},
      {"a .cpg naming Windows-1252", 0x02, 3, "1252", csv_1252, ""},
      {"a .cpg in Russian", 0x58, 3, "CP866", "NOMBRE\nеo\nА╤\nok\n", ""},
      {"rows missing", 0x58, 5, "", csv_1252,
       "la cabecera cuenta 5 filas, pero el archivo solo contiene 3 completas; se "
       "muestran esas 3.\n"},
      {"unknown driver", 0x05, 3, "", csv_1252,
       "declara el controlador de idioma 0x05, que no corresponde a ninguna página "
       "de códigos conocida; se muestra como Windows-1252.\n"},
      {"a .cpg naming what the system cannot convert", 0x58, 3, "X-NADA", csv_1252,
       "declara la página de códigos X-NADA, que este sistema no sabe convertir; se "
       "muestra como Windows-1252.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    std::ofstream(temp.path() / "T.DBF", std::ios::binary)
        << ShortHeaderTable(0x03, fields, rows, c.count, "", c.driver);
    if (!c.cpg.empty()) std::ofstream(temp.path() / "T.cpg", std::ios::binary) << c.cpg;
    const std::string table = (temp.path() / "T.DBF").string();
    const CliOutcome r = RunTablaWith({table, "--csv"});
    EXPECT_EQ(r.exit_code, kExitOk) << r.err;
    EXPECT_EQ(r.out, c.out);
    // Warnings go to stderr after "aviso: " and the table's path, and the run still exits with
    // kExitOk.
    EXPECT_EQ(r.err, c.err.empty() ? "" : "aviso: " + table + ": " + c.err);
  }

  // A memo column says where a memo is; an empty one stays empty.
  TempFolder temp;
  std::ofstream(temp.path() / "MEMO.DBF", std::ios::binary) << ShortHeaderTable(
      0x8B, {{"COD", 'C', 2}, {"NOTA", 'M', 10}}, {" A          7", " B           "}, 2, "", 0x58);
  const CliOutcome r = RunTablaWith({(temp.path() / "MEMO.DBF").string()});
  EXPECT_EQ(r.exit_code, kExitOk) << r.err;
  // A memo cell holding a pointer shows (memo), while a blank one stays empty, so that row ends
  // after COD.
  EXPECT_EQ(r.out,
            "COD  NOTA\n"
            "A    (memo)\n"
            "B\n");
}

TEST(TablaTest, FailuresAndWrongCommandLines) {
  TempFolder temp;
  CliOutcome r = RunTablaWith({"--carpeta", temp.str(), "SOLUC"});
  EXPECT_EQ(r.exit_code, kExitError);
  // The name becomes NAME.DBF inside the folder, and the error shows that full path in UTF-8.
  EXPECT_EQ(r.err, "error: No existe la tabla " + os::Utf8Of(temp.path() / "SOLUC.DBF") + "\n");
  EXPECT_EQ(r.out, "");

  std::ofstream(temp.path() / "ROTA.DBF", std::ios::binary) << std::string(40, '\x03');
  r = RunTablaWith({(temp.path() / "ROTA.DBF").string()});
  EXPECT_EQ(r.exit_code, kExitError);
  EXPECT_NE(r.err.find("no es una tabla dBase válida"), std::string::npos) << r.err;

  // C:\KTEMP under a drive C folder that does not exist; on Windows, C:\KTEMP itself, which the
  // machine running the tests does not have.
  r = RunTablaWith({"SOLUC"});
  EXPECT_EQ(r.exit_code, kExitError);
  // rfind with position 0 only checks that err starts with the text. Off Windows, the message also
  // names the folder searched and where the drive C folder comes from.
  EXPECT_EQ(r.err.rfind(orvida::testing::kOnWindows
                            ? "error: La carpeta de trabajo C:\\KTEMP no existe. Créela o indique "
                              "otra con --carpeta DIR."
                            : "error: La carpeta de trabajo C:\\KTEMP no existe (se buscó en "
                              "/nonexistent-drive-c/KTEMP). La unidad C: es la carpeta de "
                              "TRANSORVIDA_DRIVE_C (/nonexistent-drive-c). Cree la carpeta",
                        0),
            0u)
      << r.err;

  // These are all usage errors: no name, only an option, two names, --carpeta without its value,
  // and an unknown option.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--csv"}, {"A", "B"}, {"--carpeta"}, {"--bogus", "A"}}) {
    r = RunTablaWith(args);
    EXPECT_EQ(r.exit_code, kExitUsage) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u);
  }

  r = RunTablaWith({"--help"});
  EXPECT_EQ(r.exit_code, kExitOk);
  EXPECT_EQ(r.out.rfind("Uso: transorvida tabla [--carpeta DIR] NOMBRE|ARCHIVO.DBF [--csv]", 0),
            0u);
}

}  // namespace
}  // namespace orvida::cli
