// transorvida's manual page and bash completion, written from its help texts and command-line
// rules: the help and the rules must name the same options, and the roff must say the help's
// words and only escape them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/front.h"
#include "cli/manual.h"

namespace orvida::cli {
namespace {

using ::testing::HasSubstr;

// Every "--option" the text mentions.
std::set<std::string> OptionsIn(std::string_view text) {
  std::set<std::string> options;
  // sregex_iterator walks a std::string, so the view is copied into one that lives for the whole
  // loop.
  const std::string copy(text);
  // A match needs a lower-case letter right after the two dashes and ends at the first other
  // character, so "--carpeta=DIR" yields "--carpeta" and a bare "--" yields nothing.
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(copy.begin(), copy.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

// What the command's parser accepts, --help included.
std::set<std::string> OptionsOf(const CommandLineRules& rules) {
  // --help goes in whatever the rules say, so a command with no options still yields {"--help"}.
  std::set<std::string> options = {"--help"};
  if (rules.takes_carpeta) options.emplace(kCarpetaOption);
  for (const std::string_view flag : rules.flags) options.emplace(flag);
  for (const ValueOption& value : rules.values) options.emplace(value.name);
  return options;
}

TEST(Manual, EveryHelpNamesExactlyTheOptionsItsCommandAccepts) {
  // The program's own help must name both top-level options plus the union of every command's
  // options, and nothing else.
  std::set<std::string> all = {"--help", "--version"};
  for (const Command* command : AllCommands()) {
    SCOPED_TRACE(std::string(command->word));
    const std::set<std::string> accepted = OptionsOf(command->line);
    std::set<std::string> shown = OptionsIn(command->line.help);
    // A help may leave --help itself out; every other option is in both or in neither.
    shown.insert("--help");
    EXPECT_EQ(shown, accepted);
    all.insert(accepted.begin(), accepted.end());
  }
  EXPECT_EQ(OptionsIn(TransorvidaHelp()), all);
}

TEST(Manual, ThePageHasEveryCommandAndOptionAndTheVersion) {
  const std::string page = TransorvidaManualPage();
  // Roff's .TH line holds the title, section 1, an empty date and a source field carrying the
  // program version.
  EXPECT_THAT(page, HasSubstr(".TH TRANSORVIDA 1 \"\" \"transorvida " +
                              std::string(ProgramVersion()) + "\""));
  for (const Command* command : AllCommands()) {
    SCOPED_TRACE(std::string(command->word));
    EXPECT_THAT(page, HasSubstr(".SS \"" + std::string(command->word) + "\"\n"));
    for (const std::string& option : OptionsOf(command->line)) {
      // Options are searched in their escaped form, with each leading dash written as
      // backslash-dash, as the RoffText cases show.
      EXPECT_THAT(page, HasSubstr(RoffText(option)));
    }
  }
  EXPECT_THAT(page, HasSubstr(RoffText("--version")));
  // Any byte of 0x80 or above is negative as a signed char, so a single UTF-8 byte left in the
  // page fails the test. Non-ASCII text must arrive as \[u...] escapes.
  for (const char c : page) ASSERT_GE(static_cast<signed char>(c), 0) << "not ASCII";
}

// A backslash becomes \e, and a dot or quote gets \& only at the start of the text. A dash
// starting a word becomes \-, while hyphens inside words stay. Each non-ASCII character becomes
// \[u...] with at least four upper-case hex digits, and five for a four-byte UTF-8 sequence.
TEST(Manual, RoffTextEscapesWhatRoffWouldReadOtherwise) {
  const struct {
    std::string_view text;
    std::string_view roff;
  } cases[] = {
      {"C:\\KTEMP", "C:\\eKTEMP"},
      {".DBF al principio", "\\&.DBF al principio"},
      {"'copias' al principio", "\\&'copias' al principio"},
      {"en medio .DBF y 'copias'", "en medio .DBF y 'copias'"},
      {"[--carpeta DIR] --csv", "[\\-\\-carpeta DIR] \\-\\-csv"},
      {"-1 si; AAAAMMDD-HHMMSS y UTF-8", "\\-1 si; AAAAMMDD-HHMMSS y UTF-8"},
      {"más ¿Ñ?", "m\\[u00E1]s \\[u00BF]\\[u00D1]?"},
      {"10 € \xF0\x9D\x84\x9E", "10 \\[u20AC] \\[u1D11E]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoffText(c.text), c.roff) << c.text;
  }
  // EscapeNonAscii touches only non-ASCII bytes, so the request, the \e and the \- already present
  // pass through and it can run over finished roff.
  EXPECT_EQ(EscapeNonAscii(".B C:\\eKTEMP \\- año\n"), ".B C:\\eKTEMP \\- a\\[u00F1]o\n");
}

TEST(Manual, HelpBecomesUsageProseAndTaggedOptions) {
  const std::string_view help =
      "Uso: transorvida prueba [--carpeta DIR]\n"
      "                        DOCUMENTO.xml\n"
      "\n"
      "Lee el documento\n"
      "  y no escribe nada.\n"
      "\n"
      "Opciones:\n"
      "  --carpeta DIR  Carpeta de trabajo (por omisión C:\\KTEMP, dentro\n"
      "                 de la unidad C:).\n"
      "  --help         Muestra esta ayuda.\n";
  // The usage block, up to the first blank line, goes between .nf and .fi with "Uso: " dropped,
  // and its continuation lines shift left by those five columns, from 24 spaces to 19. Each blank
  // line starts a .PP and prose loses its indent. Each option line becomes a .TP with the option
  // in bold and its description, continuation included, unindented below it.
  EXPECT_EQ(HelpToRoff(help),
            ".nf\n"
            "transorvida prueba [\\-\\-carpeta DIR]\n"
            "                   DOCUMENTO.xml\n"
            ".fi\n"
            ".PP\n"
            "Lee el documento\n"
            "y no escribe nada.\n"
            ".PP\n"
            "Opciones:\n"
            ".TP\n"
            "\\fB\\-\\-carpeta DIR\\fR\n"
            "Carpeta de trabajo (por omisi\\[u00F3]n C:\\eKTEMP, dentro\n"
            "de la unidad C:).\n"
            ".TP\n"
            "\\fB\\-\\-help\\fR\n"
            "Muestra esta ayuda.\n");
}

TEST(Manual, CompletionOffersEachCommandsOptionsAndArguments) {
  const std::string completion = TransorvidaBashCompletion();
  // The first word list holds the commands and then the top-level options. Each command's case arm
  // lists its options and the kind of argument it completes, which is empty for restaurar.
  EXPECT_THAT(completion,
              HasSubstr("compgen -W 'secciones tabla exportar importar copias restaurar "
                        "--help --version'"));
  EXPECT_THAT(completion, HasSubstr("    exportar) options='--carpeta --simular --sin-copia "
                                    "--detalle --help' argument='xml' ;;\n"));
  EXPECT_THAT(completion,
              HasSubstr("    tabla) options='--carpeta --csv --help' argument='tabla' ;;\n"));
  EXPECT_THAT(completion, HasSubstr("    restaurar) options='--carpeta --help' argument='' ;;\n"));
  EXPECT_THAT(completion, HasSubstr("'ASIGNOMT ASIGT AULAT CURSOST DIASHORAST DIASHORAST2 "
                                    "GRUPOST PROFT SOLUC'"));
}

}  // namespace
}  // namespace orvida::cli
