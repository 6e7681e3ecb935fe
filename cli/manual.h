#pragma once

// transorvida's manual page and its bash completion, written from the same help texts and
// command-line rules the program uses, so that neither can say something the program does not.

#include <string>
#include <string_view>

namespace orvida::cli {

// The transorvida(1) page in roff (man macros), ASCII only: every other character is written as
// a groff escape, so that it renders the same whatever the reader's locale.
std::string TransorvidaManualPage();

// A help text turned into roff: the first paragraph (the usage) unfilled, paragraphs of prose
// filled, and lists ("Opciones:" followed by indented "TERM  description" lines) as tagged
// paragraphs.
std::string HelpToRoff(std::string_view help);

// One line of text for roff: backslashes, leading dots and apostrophes, option dashes and
// non-ASCII characters escaped.
std::string RoffText(std::string_view text);

// A roff page written in UTF-8 with every non-ASCII character as a groff escape.
std::string EscapeNonAscii(std::string_view roff);

// The bash completion of transorvida: command words, each command's options, directories after
// --carpeta, .xml files for a document, table names and .DBF files for 'tabla'.
std::string TransorvidaBashCompletion();

}  // namespace orvida::cli
