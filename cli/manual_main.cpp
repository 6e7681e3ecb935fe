// transorvida_manual: writes transorvida's manual page or bash completion, from the help texts
// and command lines the program itself uses, or escapes a hand-written UTF-8 page for groff.
//
//   transorvida_manual man|bash OUTPUT
//   transorvida_manual escape INPUT OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "cli/manual.h"

int main(int argc, char** argv) {
  const std::string_view what = argc >= 2 ? argv[1] : "";
  const bool generated = (what == "man" || what == "bash") && argc == 3;
  if (!generated && !(what == "escape" && argc == 4)) {
    std::fprintf(stderr,
                 "Uso: transorvida_manual man|bash SALIDA\n"
                 "     transorvida_manual escape ENTRADA SALIDA\n");
    return 2;
  }
  std::string text;
  if (what == "man") {
    text = orvida::cli::TransorvidaManualPage();
  } else if (what == "bash") {
    text = orvida::cli::TransorvidaBashCompletion();
  } else {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in) {
      std::fprintf(stderr, "error: no se ha podido leer %s\n", argv[2]);
      return 1;
    }
    text = orvida::cli::EscapeNonAscii(page);
  }
  const char* output = argv[argc - 1];
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "error: no se ha podido escribir %s\n", output);
    return 1;
  }
  return 0;
}
