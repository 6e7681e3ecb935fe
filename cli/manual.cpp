/*
 * Writes the groff manual page and the bash completion script from the program's own help texts
 * and command rules, so both follow AllCommands. SplitParagraphs cuts a help into paragraphs. The
 * first paragraph is the usage, written unfilled by WriteUsage. The rest become plain paragraphs,
 * or tagged lists when shaped like "Opciones:". Every piece of text passes through RoffText, which
 * escapes roff's special characters and turns non-ASCII UTF-8 into \[uXXXX].
 */
#include "cli/manual.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/front.h"
#include "formats/working_tables.h"

namespace orvida::cli {
namespace {

using Paragraph = std::vector<std::string_view>;

// The help's paragraphs, separated by blank lines, each as its lines.
std::vector<Paragraph> SplitParagraphs(std::string_view help) {
  // Starts with one empty paragraph. A blank line opens a new one only when the current one has
  // lines, so runs of blank lines make no empty paragraphs, and a trailing empty one is dropped.
  // For example, "a\n\n\nb\n" gives [["a"], ["b"]], and an empty help gives no paragraphs. No
  // stored line is ever empty.
  std::vector<Paragraph> paragraphs(1);
  while (!help.empty()) {
    const std::size_t end = help.find('\n');
    const std::string_view line = help.substr(0, end);
    // On the last line, which has no newline, the rest of the text is consumed whole.
    help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back().push_back(line);
    }
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  return paragraphs;
}

// A line of only spaces trims to the empty view.
std::string_view TrimLeft(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::size_t Indent(std::string_view line) { return line.size() - TrimLeft(line).size(); }

// "Opciones:" followed by lines indented by two, the entries, and deeper, their continuations.
bool IsList(const Paragraph& paragraph) {
  // front().back() is safe because SplitParagraphs never stores an empty line. The second line
  // must be indented exactly two, so a paragraph that opens with a continuation is not a list.
  if (paragraph.size() < 2 || paragraph.front().back() != ':' || Indent(paragraph.front()) != 0) {
    return false;
  }
  for (std::size_t i = 1; i < paragraph.size(); ++i) {
    if (Indent(paragraph[i]) < 2) return false;
  }
  return Indent(paragraph[1]) == 2;
}

// The usage paragraph without its "Uso: ", continuation lines kept aligned under the first.
void WriteUsage(std::ostream& out, const Paragraph& usage) {
  // "nf" keeps the usage lines as written. Continuation lines lose up to five leading spaces, the
  // length of "Uso: ", so they stay aligned under the first line once the prefix is gone.
  constexpr std::string_view kUso = "Uso: ";
  out << ".nf\n";
  for (const std::string_view line : usage) {
    std::string_view shown = line;
    if (shown.substr(0, kUso.size()) == kUso) {
      shown.remove_prefix(kUso.size());
    } else {
      shown.remove_prefix(std::min(Indent(shown), kUso.size()));
    }
    out << RoffText(shown) << '\n';
  }
  out << ".fi\n";
}

// An entry is split at its first double space into a bold tag and a description. "  --csv
// Escribe CSV: ..." gives the tag "--csv". Lines indented more than two continue the previous
// description. An entry without a double space is a tag alone.
void WriteList(std::ostream& out, const Paragraph& list) {
  out << ".PP\n" << RoffText(list.front()) << '\n';
  for (std::size_t i = 1; i < list.size(); ++i) {
    const std::string_view line = TrimLeft(list[i]);
    if (Indent(list[i]) > 2) {
      out << RoffText(line) << '\n';
      continue;
    }
    const std::size_t gap = line.find("  ");
    out << ".TP\n\\fB" << RoffText(line.substr(0, gap)) << "\\fR\n";
    if (gap != std::string_view::npos) out << RoffText(TrimLeft(line.substr(gap))) << '\n';
  }
}

// Paragraphs from `first` on. Non-list lines are trimmed and left for roff to fill.
void WriteParagraphs(std::ostream& out, const std::vector<Paragraph>& paragraphs,
                     std::size_t first) {
  for (std::size_t i = first; i < paragraphs.size(); ++i) {
    if (IsList(paragraphs[i])) {
      WriteList(out, paragraphs[i]);
      continue;
    }
    out << ".PP\n";
    for (const std::string_view line : paragraphs[i]) out << RoffText(TrimLeft(line)) << '\n';
  }
}

void WriteHeading(std::ostream& out, std::string_view macro, std::string_view text) {
  out << macro << " \"" << RoffText(text) << "\"\n";
}

void WriteTagged(std::ostream& out, std::string_view tag, std::string_view text) {
  out << ".TP\n\\fB" << RoffText(tag) << "\\fR\n" << RoffText(text) << '\n';
}

void WriteExample(std::ostream& out, std::string_view what, std::string_view command) {
  out << ".PP\n" << RoffText(what) << "\n.PP\n.RS\n.nf\n" << RoffText(command) << "\n.fi\n.RE\n";
}

// Every table 'tabla' takes by name: the ones exportar writes and the solved timetable.
std::vector<std::string> TableNames() {
  std::set<std::string> names;
  for (const formats::TableDefinition& table : formats::TableCatalogue()) names.insert(table.name);
  for (const formats::WindowTableInfo& table : formats::WindowTables()) {
    names.insert(std::string(table.table));
  }
  return {names.begin(), names.end()};
}

std::string Join(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// The UTF-8 character starting at text[i] as groff's \[uXXXX]; leaves i on its last byte.
void AppendEscaped(std::string& out, std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  std::uint32_t code = lead & (0x3F >> extra);
  for (int k = 0; k < extra && i + 1 < text.size(); ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
  }
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(code));
  out += escape;
}

}  // namespace

// ASCII bytes, backslashes included, are copied unchanged, so this suits text that is already
// roff. Only the bytes from 0x80 up are escaped.
std::string EscapeNonAscii(std::string_view roff) {
  std::string out;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    if (static_cast<unsigned char>(roff[i]) < 0x80) {
      out += roff[i];
    } else {
      AppendEscaped(out, roff, i);
    }
  }
  return out;
}

// A line starting with '.' or '\'' is prefixed with \& so that roff does not read it as a request.
// A backslash becomes \e, so help text cannot inject escapes.
std::string RoffText(std::string_view text) {
  std::string out;
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out += "\\&";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A dash that starts a word is an option's or a number's: a minus sign, not a hyphen.
      const char before = i == 0 ? ' ' : text[i - 1];
      const bool starts_word = std::string_view(" ([|'\"=-").find(before) != std::string_view::npos;
      // In "--csv" the first dash follows the start of the text and the second follows a dash, so
      // both become \-. In "TRANSORVIDA_DRIVE_C" there is no dash at all, and in "horario-x" the
      // hyphen stays a hyphen.
      out += starts_word ? "\\-" : "-";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, text, i);
    }
  }
  return out;
}

// A help's first paragraph becomes the usage and the rest its body. An empty help gives an empty
// string.
std::string HelpToRoff(std::string_view help) {
  std::ostringstream out;
  const std::vector<Paragraph> paragraphs = SplitParagraphs(help);
  if (paragraphs.empty()) return {};
  WriteUsage(out, paragraphs.front());
  WriteParagraphs(out, paragraphs, 1);
  return out.str();
}

std::string TransorvidaManualPage() {
  std::ostringstream out;
  out << ".\\\" transorvida(1), written by transorvida_manual from the program's own help.\n";
  // The date field of .TH is left empty and the version comes from ProgramVersion.
  out << ".TH TRANSORVIDA 1 \"\" \"transorvida " << ProgramVersion()
      << "\" \"Manual de TransOrvidaAldrena\"\n";
  // Option names and paths must stay whole to be typed as they are shown.
  out << ".nh\n";
  WriteHeading(out, ".SH", "NOMBRE");
  // ASCII only: whatis and apropos show this line without reading groff's escapes.
  out << "transorvida \\- "
      << RoffText(
             "lleva los datos de un documento de intercambio XML a las tablas de trabajo "
             "del programa de horarios, y el horario resuelto de vuelta")
      << '\n';

  // SINOPSIS lists the program's usage and then each command's usage paragraph, in the order of
  // AllCommands.
  const std::vector<Paragraph> main_help = SplitParagraphs(TransorvidaHelp());
  WriteHeading(out, ".SH", "SINOPSIS");
  WriteUsage(out, main_help.front());
  for (const Command* command : AllCommands()) {
    WriteUsage(out, SplitParagraphs(command->line.help).front());
  }
  out << ".nf\ntransorvida \\-\\-version\n.fi\n";

  WriteHeading(out, ".SH", "DESCRIPCIÓN");
  WriteParagraphs(out, main_help, 1);

  WriteHeading(out, ".SH", "ÓRDENES");
  for (const Command* command : AllCommands()) {
    WriteHeading(out, ".SS", command->word);
    out << HelpToRoff(command->line.help);
  }

  WriteHeading(out, ".SH", "CARPETA DE TRABAJO Y UNIDAD C:");
  out << ".PP\n"
      << RoffText("La carpeta de trabajo es " + std::string(formats::kWorkingFolderPath) +
                  ". Fuera de Windows, una ruta de la unidad C: se busca dentro de la carpeta "
                  "que hace de unidad C:, cada componente sin distinguir mayúsculas, como en "
                  "Windows. Esa carpeta es la primera de estas que está definida:")
      << '\n';
  WriteTagged(out, "$TRANSORVIDA_DRIVE_C", "la carpeta que se indique, si no está vacía;");
  WriteTagged(out, "$WINEPREFIX/drive_c",
              "la unidad C: del prefijo de Wine, de modo que un Velmora que funciona con Wine y "
              "transorvida comparten la misma carpeta de trabajo;");
  WriteTagged(out, "$HOME/.wine/drive_c", "la del prefijo de Wine por omisión.");
  out << ".PP\n"
      << RoffText("Con --carpeta DIR las órdenes trabajan en DIR y no usan la unidad C:.") << '\n';

  WriteHeading(out, ".SH", "ESTADO DE SALIDA");
  // The exit statuses come from the front's constants, so the page states the codes the program
  // returns.
  WriteTagged(out, std::to_string(kExitOk), "La orden terminó bien.");
  WriteTagged(out, std::to_string(kExitError),
              "La orden falló; el motivo sale en la salida de errores como \"error: <mensaje>\".");
  WriteTagged(out, std::to_string(kExitUsage),
              "La línea de órdenes está mal: sale el error, el uso de la orden y cómo ver su "
              "ayuda.");
  WriteTagged(out, "130, 143",
              "Una orden que cambia archivos (exportar, importar, restaurar) se detuvo por "
              "Ctrl+C (130) o por una petición de terminar (143), sin dejar nada a medias.");

  WriteHeading(out, ".SH", "EJEMPLOS");
  WriteExample(out, "Contar los registros de cada sección antes de convertir un documento:",
               "transorvida secciones instituto.xml");
  WriteExample(out, "Ver qué haría la conversión, con cada aviso, sin tocar la carpeta de trabajo:",
               "transorvida exportar --simular --detalle instituto.xml");
  WriteExample(out, "Reconstruir las tablas de trabajo de otra carpeta:",
               "transorvida exportar --carpeta ~/horarios/KTEMP instituto.xml");
  WriteExample(out, "Guardar la tabla de profesores como CSV:",
               "transorvida tabla PROFT --csv > profesores.csv");
  WriteExample(out, "Escribir el documento de horario junto al documento de intercambio:",
               "transorvida importar instituto.xml");
  WriteExample(out, "Ver las copias de seguridad y volver a poner la más reciente:",
               "transorvida copias\ntransorvida restaurar");

  WriteHeading(out, ".SH", "VÉASE TAMBIÉN");
  out << ".BR TransOrvidaAldrena (1)\n";
  return out.str();
}

// At the first word, the script offers the command words with --help and --version. After
// --carpeta it offers directories. Otherwise it offers the options of the command named in the
// first word, or the argument that command takes.
std::string TransorvidaBashCompletion() {
  std::vector<std::string> words;
  for (const Command* command : AllCommands()) words.emplace_back(command->word);
  std::ostringstream out;
  out << "# bash completion for transorvida, written by transorvida_manual from the program's\n"
         "# command lines.\n"
         "_transorvida() {\n"
         "  local cur prev words cword split\n"
         "  _init_completion -s || return\n"
         "  if [[ $cword -eq 1 ]]; then\n"
         "    COMPREPLY=($(compgen -W '"
      << Join(words)
      << " --help --version' -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  if [[ $prev == "
      << kCarpetaOption
      << " ]]; then\n"
         "    _filedir -d\n"
         "    return\n"
         "  fi\n"
         "  local options='' argument=''\n"
         "  case ${words[1]} in\n";
  for (const Command* command : AllCommands()) {
    const CommandLineRules& rules = command->line;
    std::vector<std::string> options;
    if (rules.takes_carpeta) options.emplace_back(kCarpetaOption);
    for (const std::string_view flag : rules.flags) options.emplace_back(flag);
    for (const ValueOption& value : rules.values) options.emplace_back(value.name);
    options.emplace_back("--help");
    std::string argument;
    if (rules.positional) {
      const std::string_view placeholder = rules.positional->placeholder;
      // The argument kind is taken from the placeholder's suffix. "DOCUMENTO.xml" gives xml files,
      // and "NOMBRE|ARCHIVO.DBF" gives tabla, which offers the table names and .dbf files. Any
      // other placeholder offers nothing.
      if (placeholder.ends_with(".xml")) argument = "xml";
      if (placeholder.ends_with(".DBF")) argument = "tabla";
    }
    out << "    " << command->word << ") options='" << Join(options) << "' argument='" << argument
        << "' ;;\n";
  }
  // After _init_completion -s has split a "--option=value" word, $split is true and nothing more
  // is offered. The table names are matched against the word uppercased.
  out << "    *) return ;;\n"
         "  esac\n"
         "  $split && return\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  case $argument in\n"
         "    xml) _filedir xml ;;\n"
         "    tabla)\n"
         "      COMPREPLY=($(compgen -W '"
      << Join(TableNames())
      << "' -- \"${cur^^}\"))\n"
         "      _filedir dbf\n"
         "      ;;\n"
         "  esac\n"
         "} &&\n"
         "  complete -F _transorvida transorvida\n";
  return out.str();
}

}  // namespace orvida::cli
