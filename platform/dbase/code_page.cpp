/*
 * Turns the two ways a table declares its code page, the language-driver byte and a .cpg file
 * beside the .DBF, into a CodePage pair of a shown name and a charset. A driver id is looked up in
 * a fixed table of Windows code-page numbers, and FromNumber builds the pair from a number. A .cpg
 * text is trimmed and upper-cased, then read as LDID/n (sent back through the driver table), as an
 * ISO-8859 digit run, as a plain number, or as a name kept as written.
 */
#include "platform/dbase/code_page.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace orvida::dbase {
namespace {

// The lookup is a linear find_if, so the first entry with a matching id wins; 0x00 has no entry
// and so gives none.
struct DriverCodePage {
  std::uint8_t id;
  int code_page;  // the Windows number of the code page
};

// The language-driver ids: the dBase/BDE drivers (0x05-0x5D) and the FoxPro code page marks
// (0x01-0x04, 0x64-0x7E, 0x96-0x97, 0xC8-0xCB), as dBase readers commonly map them.
constexpr DriverCodePage kDrivers[] = {
    {0x01, 437},   {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},
    {0x0A, 850},   {0x0B, 437},  {0x0D, 437},  {0x0E, 850},   {0x0F, 437},  {0x10, 850},
    {0x11, 437},   {0x12, 850},  {0x13, 932},  {0x14, 850},   {0x15, 437},  {0x16, 850},
    {0x17, 865},   {0x18, 437},  {0x19, 437},  {0x1A, 850},   {0x1B, 437},  {0x1C, 863},
    {0x1D, 850},   {0x1F, 852},  {0x22, 852},  {0x23, 852},   {0x24, 860},  {0x25, 850},
    {0x26, 866},   {0x37, 850},  {0x40, 852},  {0x4D, 936},   {0x4E, 949},  {0x4F, 950},
    {0x50, 874},   {0x57, 1252}, {0x58, 1252}, {0x59, 1252},  {0x64, 852},  {0x65, 866},
    {0x66, 865},   {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x78, 950},  {0x79, 949},
    {0x7A, 936},   {0x7B, 932},  {0x7C, 874},  {0x7D, 1255},  {0x7E, 1256}, {0x96, 10007},
    {0x97, 10029}, {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254},  {0xCB, 1253},
};

// The shown name is the bare number and the charset is CP plus the number: 850 gives {"850",
// "CP850"}. Only the Mac pages and 65001 take other charset names: 10000 gives {"10000",
// "MACINTOSH"} and 65001 gives {"UTF-8", "UTF-8"}.
CodePage FromNumber(int code_page) {
  const std::string number = std::to_string(code_page);
  switch (code_page) {
    case 10000:
      return {number, "MACINTOSH"};
    case 10007:
      return {number, "MAC-CYRILLIC"};
    case 10029:
      return {number, "MAC-CENTRALEUROPE"};
    case 65001:
      return {"UTF-8", "UTF-8"};
    default:
      return {number, "CP" + number};
  }
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Empty text is false, so "LDID/" with nothing after it never reaches std::stoi, which would
// throw.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

}  // namespace

// The comparison ignores case, so a .cpg name such as "windows-1252" counts, as does the "CP1252"
// that FromNumber gives for 1252.
bool CodePage::IsWindows1252() const {
  const std::string upper = Upper(charset);
  return upper == "CP1252" || upper == "WINDOWS-1252";
}

std::optional<CodePage> CodePageOfLanguageDriver(std::uint8_t id) {
  const auto* found = std::find_if(std::begin(kDrivers), std::end(kDrivers),
                                   [id](const DriverCodePage& d) { return d.id == id; });
  if (found == std::end(kDrivers)) return std::nullopt;
  return FromNumber(found->code_page);
}

// Two upper-case hex digits always follow, so 5 gives "0x05" and 0xC8 gives "0xC8".
std::string ShownLanguageDriver(std::uint8_t id) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return std::string("0x") + kDigits[id >> 4] + kDigits[id & 0x0F];
}

std::optional<CodePage> CodePageOfCpgText(std::string_view text) {
  // Empty or all-whitespace text gives none before any parsing.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  const std::string upper = Upper(text);
  if (upper.rfind("LDID/", 0) == 0) {
    const std::string id = upper.substr(5);
    // The size check runs before std::stoi, so a long digit run cannot overflow it; "LDID/87"
    // gives id 87 (0x57), which maps to 1252, while 256 to 999 give none.
    if (!AllDigits(id) || id.size() > 3 || std::stoi(id) > 255) return std::nullopt;
    return CodePageOfLanguageDriver(static_cast<std::uint8_t>(std::stoi(id)));
  }
  if (AllDigits(upper)) {
    // "88591" to "885915": the ISO-8859 parts as some writers number them.
    if (upper.size() >= 5 && upper.size() <= 6 && upper.rfind("8859", 0) == 0) {
      const std::string charset = "ISO-8859-" + upper.substr(4);
      return CodePage{charset, charset};
    }
    // Other runs of more than five digits are kept as text and never reach std::stoi; shorter ones
    // go through FromNumber, so "1252" gives {"1252", "CP1252"}.
    if (upper.size() > 5) return CodePage{std::string(text), upper};
    return FromNumber(std::stoi(upper));
  }
  if (upper == "UTF8" || upper == "UTF-8") return CodePage{"UTF-8", "UTF-8"};
  // Any other name keeps its written case for messages and is upper-cased as the charset: "cp866"
  // gives {"cp866", "CP866"}.
  return CodePage{std::string(text), upper};
}

std::optional<CodePage> ReadCpgBeside(const std::filesystem::path& dbf,
                                      const std::string& shown_name) {
  // A bare file name has no parent, so the search runs in the current folder.
  const std::filesystem::path folder =
      dbf.parent_path().empty() ? std::filesystem::path(".") : dbf.parent_path();
  const std::optional<std::filesystem::path> cpg =
      os::FindEntryIgnoreCase(folder, os::Utf8Of(dbf.stem()) + ".cpg");
  if (!cpg) return std::nullopt;
  std::string shown_cpg = shown_name;
  const std::size_t dot = shown_cpg.find_last_of('.');
  // The last dot counts as the extension only when no separator follows it:
  // "C:\KTEMP\ASIGNOMT.DBF" gives "C:\KTEMP\ASIGNOMT.cpg", and "C:\a.b\T" gives "C:\a.b\T.cpg".
  if (dot != std::string::npos && shown_cpg.find_first_of("\\/", dot) == std::string::npos) {
    shown_cpg.resize(dot);
  }
  shown_cpg += ".cpg";
  // The whole file is read, and shown_cpg is the name given to the open.
  return CodePageOfCpgText(os::File::Open(*cpg, os::FileAccess::kRead, shown_cpg).ReadAll());
}

std::string DescribeUnknownLanguageDriver(std::uint8_t id) {
  return "declara el controlador de idioma " + ShownLanguageDriver(id) +
         ", que no corresponde a ninguna página de códigos conocida";
}

}  // namespace orvida::dbase
