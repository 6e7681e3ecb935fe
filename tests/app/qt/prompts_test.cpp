// The real Qt dialogs of QtPrompts, offscreen, with the desktop's locale C: the message box's
// buttons and details, and the file dialog's columns, sizes and dates in Spanish.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>

#include "app/qt/prompts.h"
#include "app/qt/spanish_qt.h"

using orvida::app::QtPrompts;
using orvida::app::SpanishQt;
using orvida::shell::OpenDialog;

namespace {

// Runs `look` on the modal dialog that `show` opens, then closes the dialog if `look` left it
// open (also when a check in `look` failed), so that `show` returns.
void WhileModal(const std::function<void()>& show, const std::function<void(QWidget&)>& look) {
  // Records whether the timer found any modal dialog at all.
  bool looked = false;
  // A zero-delay timer fires only after `show` has entered the dialog's own event loop, so by then
  // the modal widget exists.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // When nothing modal is up, the timer does nothing, and the check after show() reports the
    // failure.
    if (!modal) return;
    looked = true;
    look(*modal);
    if (modal->isVisible()) modal->close();
  });
  show();
  QVERIFY2(looked, "no modal dialog was shown");
}

QStringList ButtonTexts(const QMessageBox& box) {
  // The texts are sorted so the check does not depend on the order in which the style lays the
  // buttons out.
  QStringList texts;
  for (const QAbstractButton* button :
       box.findChild<QDialogButtonBox*>()->findChildren<QAbstractButton*>()) {
    texts << button->text();
  }
  texts.sort();
  return texts;
}

}  // namespace

class PromptsTest : public QObject {
  Q_OBJECT

 private slots:
  // One Spanish translation is installed for every test in the class and is kept alive by
  // spanish_.
  void initTestCase() { spanish_ = std::make_unique<SpanishQt>(); }
  void MessageBoxOffersDetailsOnlyWhenThereAreSome_data();
  void MessageBoxOffersDetailsOnlyWhenThereAreSome();
  void FileDialogShowsItsColumnsInSpanish();

 private:
  std::unique_ptr<SpanishQt> spanish_;
};

void PromptsTest::MessageBoxOffersDetailsOnlyWhenThereAreSome_data() {
  QTest::addColumn<QString>("details");
  QTest::addColumn<QStringList>("buttons");
  // Without details the box shows only "Aceptar"; with details it adds the disclosure button.
  QTest::newRow("without details") << QString() << QStringList{"Aceptar"};
  QTest::newRow("with details") << QStringLiteral("Avisos: 1\n  registro omitido: 1")
                                << QStringList{"Aceptar", QString::fromUtf8("Mostrar detalles…")};
}

void PromptsTest::MessageBoxOffersDetailsOnlyWhenThereAreSome() {
  QFETCH(QString, details);
  QFETCH(QStringList, buttons);
  QtPrompts prompts;
  WhileModal([&] { prompts.ShowMessage(QStringLiteral("Proceso finalizado"), details, nullptr); },
             [&](QWidget& modal) {
               auto* box = qobject_cast<QMessageBox*>(&modal);
               QVERIFY(box);
               QCOMPARE(box->windowTitle(), QStringLiteral("TransOrvidaAldrena"));
               QCOMPARE(box->text(), QStringLiteral("Proceso finalizado"));
               QCOMPARE(box->detailedText(), details);
               QCOMPARE(ButtonTexts(*box), buttons);
               if (!details.isEmpty()) {
                 QAbstractButton* disclosure = nullptr;
                 // The disclosure button is found by its text among all the button children of the
                 // box.
                 for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                   if (button->text() == buttons[1]) disclosure = button;
                 }
                 QVERIFY(disclosure);
                 disclosure->click();
                 // After a click the same button shows the hide text, which proves the details
                 // were expanded.
                 QCOMPARE(disclosure->text(), QString::fromUtf8("Ocultar detalles…"));
               }
               // "Aceptar" is the answer that ends the box.
               for (QAbstractButton* button : box->buttons()) {
                 if (button->text() == QLatin1String("Aceptar")) button->click();
               }
               QVERIFY(!box->isVisible());
             });
}

// A file of 1536 bytes last changed on 5 March 2024 at 14:07, local time.
void PromptsTest::FileDialogShowsItsColumnsInSpanish() {
  QTemporaryDir folder;
  QFile file(folder.filePath("centro.xml"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  // 1536 bytes is 1.5 × 1024, which the dialog is expected to show as "1,50 KiB", with a decimal
  // comma.
  file.write(QByteArray(1536, 'x'));
  QVERIFY(file.flush());  // the write must not come after the time set below
  QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)),
                           QFileDevice::FileModificationTime));
  file.close();

  OpenDialog settings;
  settings.title = "Archivo XML";
  settings.filter = "*.xml";
  settings.initial_dir = folder.path().toStdString();
  QtPrompts prompts;
  // The dialog is closed without a choice, so ChooseFile returns no file.
  WhileModal([&] { QVERIFY(!prompts.ChooseFile(settings, nullptr)); },
             [&](QWidget& modal) {
               auto* view = modal.findChild<QTreeView*>(QStringLiteral("treeView"));
               QVERIFY(view);
               const QAbstractItemModel* model = view->model();
               QStringList headers;
               // Reads the headers of the first four columns: name, size, type and modification
               // date.
               for (int column = 0; column < 4; ++column) {
                 headers << model->headerData(column, Qt::Horizontal).toString();
               }
               QCOMPARE(headers, (QStringList{"Nombre", QString::fromUtf8("Tamaño"), "Tipo",
                                              QString::fromUtf8("Fecha de modificación")}));
               // The folder is read in the background.
               QTRY_COMPARE(model->rowCount(view->rootIndex()), 1);
               const QModelIndex row = model->index(0, 0, view->rootIndex());
               QCOMPARE(row.data().toString(), QStringLiteral("centro.xml"));
               // The size is shown with two decimals and a comma as the decimal separator.
               QCOMPARE(row.siblingAtColumn(1).data().toString(), QStringLiteral("1,50 KiB"));
               // The short date reads day/month/two-digit year, so 5 March 2024 at 14:07 becomes
               // "5/3/24 14:07". The type column is not checked.
               QCOMPARE(row.siblingAtColumn(3).data().toString(), QStringLiteral("5/3/24 14:07"));
             });
}

QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
