#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvida::dbase {

// A code page a table declares for its text.
struct CodePage {
  std::string shown;    // as messages name it: "850", "1252", "UTF-8", "CP866"
  std::string charset;  // as the conversion names it: "CP850", "CP1252", "UTF-8", "CP866"

  // Windows-1252, the code page the engine's own tables are written in.
  bool IsWindows1252() const;
};

// The code page a language-driver byte (byte 29 of the header) declares, by the dBase and the
// FoxPro numberings of the byte. None for 0x00, which declares nothing, and for an id neither
// numbering gives a code page this system can name.
std::optional<CodePage> CodePageOfLanguageDriver(std::uint8_t id);

// A language-driver id as messages name it: "0x05".
std::string ShownLanguageDriver(std::uint8_t id);

// "declara el controlador de idioma 0x05, que no corresponde a ninguna página de códigos
// conocida": for an id CodePageOfLanguageDriver does not know.
std::string DescribeUnknownLanguageDriver(std::uint8_t id);

// The code page named by the text of a .cpg file, which other dBase tools honour over the
// language-driver byte: a number ("850", "1252", "65001", "88591" for ISO-8859-1), "LDID/n",
// or a name ("UTF-8", "CP866", "ISO-8859-15"). None for an empty text or an LDID that gives
// none.
std::optional<CodePage> CodePageOfCpgText(std::string_view text);

// The .cpg file beside `dbf` (its name with the extension .cpg, in any letter case), read and
// named as CodePageOfCpgText does; none when there is no such file. `shown_name` names the
// table in the message of a .cpg that cannot be read.
std::optional<CodePage> ReadCpgBeside(const std::filesystem::path& dbf,
                                      const std::string& shown_name);

}  // namespace orvida::dbase
