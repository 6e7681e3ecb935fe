#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvida::xml {

// Registers with libxml2 the encodings the program converts with its own tables (windows-1252,
// also named cp1252) and the names it accepts for the ones libxml2 has, so that every system
// reads and writes them the same way, whether or not its libxml2 has iconv. Once per process;
// every parse and save must come after it.
void RegisterEncodings();

// How many bytes from the start of a document CheckDocumentEncoding looks at.
inline constexpr std::size_t kEncodingCheckBytes = 1024;

// Refuses, before parsing, a document in an encoding this program cannot read on every system:
// one named by its XML declaration or recognised from its first bytes (`head`, the first
// kEncodingCheckBytes bytes or the whole document when shorter). Read are UTF-8, UTF-16,
// ISO-8859-1 to ISO-8859-16 (12 does not exist), windows-1252 and US-ASCII. Throws Error
// ("El archivo C:\x.xml usa la codificación KOI8-R, que este programa no sabe leer ...").
// A head that is no XML declaration at all is left to the parser to judge.
void CheckDocumentEncoding(std::string_view head, const std::string& shown_path);

}  // namespace orvida::xml
