/*
 * Builds exchange documents from literal sections and reads dBase tables back as UTF-8 rows for
 * the conversion tests. ExchangeXml writes each section as a grupo_datos with a seq attribute,
 * holding one nested grupo_datos per record, and MakeDocument parses that text with the
 * conversion's reads. ReadTable walks a table's rows, and Column and CountKind reduce rows and
 * notices to the values a test compares.
 */
#include "tests/support/convert_test_support.h"

#include <fstream>
#include <sstream>

#include "platform/dbase/table.h"
#include "platform/os/text.h"
#include "platform/xml/xml_document.h"

namespace orvida::convert::testing {
namespace {

// Replaces the four characters that would break element text or the double-quoted seq attribute;
// apostrophes pass unchanged because the attribute uses double quotes. For example a<b&"c" becomes
// a&lt;b&amp;&quot;c&quot;.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string ExchangeXml(const std::vector<SectionLiteral>& sections) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERVICIO><BLOQUE_DATOS>\n";
  for (const SectionLiteral& section : sections) {
    xml += "<grupo_datos seq=\"" + Escape(section.seq) + "\">\n";
    for (const auto& record : section.records) {
      xml += "<grupo_datos>";
      // A record of two texts, {"1", "x"}, gives
      // <grupo_datos><dato>1</dato><dato>x</dato></grupo_datos>; an empty record gives an empty
      // grupo_datos.
      for (const std::string& value : record) xml += "<dato>" + Escape(value) + "</dato>";
      xml += "</grupo_datos>\n";
    }
    xml += "</grupo_datos>\n";
  }
  xml += "</BLOQUE_DATOS></SERVICIO>\n";
  return xml;
}

formats::ExchangeDocument MakeDocument(const std::vector<SectionLiteral>& sections) {
  return formats::ExchangeDocument::Parse(ExchangeXml(sections), "prueba.xml", ConversionReads());
}

std::vector<Row> ReadTable(const std::filesystem::path& folder, const std::string& table) {
  dbase::Table handle =
      dbase::Table::Open(folder / (table + ".DBF"), dbase::OpenMode::kShared, table);
  std::vector<Row> rows;
  for (handle.First(); !handle.Eof(); handle.Next()) {
    Row row;
    for (const dbase::FieldInfo& field : handle.Fields()) {
      // Every field comes back as text converted from ANSI, whatever its type in the table, so
      // tests compare strings only.
      row[field.name] = os::AnsiToUtf8(handle.GetText(field.name));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> Column(const std::filesystem::path& folder, const std::string& table,
                                const std::string& field) {
  std::vector<std::string> values;
  // at() throws std::out_of_range when the table has no field of that name.
  for (const Row& row : ReadTable(folder, table)) values.push_back(row.at(field));
  return values;
}

int CountKind(const formats::NoticeList& notices, const std::string& kind) {
  int count = 0;
  // The bool comparison adds 1 for each notice of the kind and 0 otherwise.
  for (const formats::Notice& notice : notices.notices()) count += notice.kind == kind;
  return count;
}

}  // namespace orvida::convert::testing
