#include "app/qt/spanish_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <cstring>

namespace orvida::app {
namespace {

struct OwnText {
  const char* context;
  const char* source;
  const char* spanish;
};

// Qt's Spanish says "Mostrar los detalles..." and "Última modificación"; the window says what
// the host's users read in their other programs.
constexpr OwnText kOwnTexts[] = {
    {"QMessageBox", "Show Details...", "Mostrar detalles…"},
    {"QMessageBox", "Hide Details...", "Ocultar detalles…"},
    {"QFileSystemModel", "Date Modified", "Fecha de modificación"},
};

}  // namespace

QString SpanishQt::OwnTexts::translate(const char* context, const char* source_text,
                                       const char* /*disambiguation*/, int /*n*/) const {
  if (!context || !source_text) return QString();
  for (const OwnText& text : kOwnTexts) {
    if (std::strcmp(context, text.context) == 0 && std::strcmp(source_text, text.source) == 0) {
      return QString::fromUtf8(text.spanish);
    }
  }
  return QString();
}

SpanishQt::SpanishQt() {
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  // Without Qt's translations installed, Qt's dialogs stay in English but still work.
  if (qt_translations_.load(QStringLiteral("qtbase_es"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qt_translations_);
  }
  // Installed last, so asked first.
  QCoreApplication::installTranslator(&own_texts_);
}

}  // namespace orvida::app
