#pragma once

#include <QTranslator>

namespace orvida::app {

// Qt's own texts and formats in Spanish whatever the desktop's language, as the window's own
// are: the default locale (the dates and sizes of the file dialog, the names of file types)
// and Qt's Spanish translations, with a few texts of ours over them. Installed into the running
// application for as long as the object lives.
class SpanishQt {
 public:
  SpanishQt();
  SpanishQt(const SpanishQt&) = delete;
  SpanishQt& operator=(const SpanishQt&) = delete;

 private:
  // The texts where Qt's Spanish is not the one the window uses.
  class OwnTexts : public QTranslator {
   public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source_text, const char* disambiguation,
                      int n) const override;
  };

  QTranslator qt_translations_;
  OwnTexts own_texts_;
};

}  // namespace orvida::app
