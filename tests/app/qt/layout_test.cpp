// The window as a person sees it: geometry of every control, the gradients' pixels, the fonts
// actually used, the texts and glyphs, focus and keyboard.

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include "app/qt/gradient_panel.h"
#include "tests/app/qt/form_harness.h"

using orvida::app::ColorFromBgr;
using orvida::app::GradientPanel;
using orvida::app::TMForm;
using orvida::app::testing::FormHarness;

namespace {

// Each of red, green and blue may differ by up to `tolerance`, and alpha is ignored. For example,
// (194,205,254) and (196,203,254) match at 3.
bool Near(QColor actual, QColor expected, int tolerance = 3) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// Builds the failure text for QVERIFY2, giving both colours as #rrggbb names.
QByteArray Describe(QColor actual, QColor expected, const char* where) {
  return QByteArray(where) + ": got " + actual.name().toLatin1() + ", expected " +
         expected.name().toLatin1();
}

// Pixels of `rect` (window coordinates) that satisfy `test`.
template <typename Test>
int CountPixels(const QImage& image, const QRect& rect, Test test) {
  // QRect::right() and bottom() are the last pixels inside the rectangle, so both loops include
  // the edges. Each pixel for which `test` returns true adds 1.
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) count += test(image.pixelColor(x, y));
  }
  return count;
}

// Dark means the three channels sum to less than 150; for example, (40,40,40) sums to 120. Paler
// anti-aliased text edges are not counted.
bool IsDark(QColor c) { return c.red() + c.green() + c.blue() < 150; }
// Strong red with little green or blue, which none of the pale gradient colours can satisfy.
bool IsRed(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }

// The rectangle uses the widget's origin mapped into its top-level window and the widget's own
// size. That matches pixel positions in image_, which is a grab of the whole window.
QRect InWindow(const QWidget* widget) {
  return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void WindowIsAFixedDialogCentredOnTheScreen();
  void EveryControlSitsWhereItBelongs();
  void ColoursAreReadBlueGreenRed();
  void PanelsShowTheirGradientsTopMiddleBottom();
  void LabelsShowTheirTextInTheirColoursOverTheGradient();
  void FontsAreLiberationSansAtTheGivenPixelHeights();
  void ButtonsShowTheirCaptionsAndGlyphs();
  void FocusStartsOnBCloseAndTabRunsThroughTheButtons();
  void EscapeDoesNotCloseButSalirDoes();
  void ReturnPressesTheButtonWithTheFocus();

 private:
  // The harness and form are rebuilt by init() and dropped by cleanup() around every test, so no
  // test sees another's clicks or prompts.
  std::unique_ptr<FormHarness> harness_;
  std::unique_ptr<TMForm> form_;
  QImage image_;
};

// The form is shown and waited on until exposed before the grab, so image_ holds what was actually
// painted.
void LayoutTest::init() {
  harness_ = std::make_unique<FormHarness>();
  form_ = harness_->Make({});
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  image_ = form_->grab().toImage();
}

void LayoutTest::cleanup() {
  // The form goes first, so it never outlives the harness that made it.
  form_.reset();
  harness_.reset();
}

void LayoutTest::WindowIsAFixedDialogCentredOnTheScreen() {
  QCOMPARE(form_->windowTitle(),
           QStringLiteral("Exportar e importar datos entre Velmora y Aldrena"));
  // The size, minimum and maximum are all equal, so the window cannot be resized.
  QCOMPARE(form_->size(), QSize(632, 266));
  QCOMPARE(form_->minimumSize(), QSize(632, 266));
  QCOMPARE(form_->maximumSize(), QSize(632, 266));
  QCOMPARE(image_.size(), QSize(632, 266));
  const QRect screen = form_->screen()->geometry();
  // The centre may be off by one pixel either way, which allows for rounding when the difference
  // in sizes is odd.
  QVERIFY(std::abs(form_->geometry().center().x() - screen.center().x()) <= 1);
  QVERIFY(std::abs(form_->geometry().center().y() - screen.center().y()) <= 1);
  QVERIFY(!(form_->windowFlags() & Qt::FramelessWindowHint));
}

void LayoutTest::EveryControlSitsWhereItBelongs() {
  struct Expected {
    const char* name;
    const char* parent;
    QRect geometry;
  };
  // Each row gives a control's object name, its parent's name and its geometry relative to that
  // parent, as x, y, width and height.
  const Expected table[] = {
      {"Draw3D1", "MForm", {0, 168, 633, 97}},     {"Label1", "Draw3D1", {8, 72, 165, 13}},
      {"BClose", "Draw3D1", {256, 32, 89, 25}},    {"Button1", "Draw3D1", {48, 40, 75, 25}},
      {"Draw3D2", "MForm", {1, 0, 315, 169}},      {"Label3", "Draw3D2", {24, 24, 265, 57}},
      {"BExportar", "Draw3D2", {96, 120, 89, 25}}, {"Draw3D3", "MForm", {316, 0, 317, 169}},
      {"Label4", "Draw3D3", {8, 24, 305, 57}},     {"BImportar", "Draw3D3", {96, 120, 89, 25}},
  };
  for (const Expected& expected : table) {
    auto* widget = form_->findChild<QWidget*>(expected.name);
    QVERIFY2(widget, expected.name);
    QCOMPARE(widget->parentWidget()->objectName(), QString::fromLatin1(expected.parent));
    QCOMPARE(widget->geometry(), expected.geometry);
    QVERIFY2(widget->isVisible(), expected.name);
    // Only buttons and gradient panels are checked for the HelpContext property; labels are not.
    if (qobject_cast<QPushButton*>(widget) || qobject_cast<GradientPanel*>(widget)) {
      QCOMPARE(widget->property("HelpContext").toInt(), 3);
    }
  }
  QCOMPARE(form_->property("HelpContext").toInt(), 3);
  // The members carry the same objects.
  QCOMPARE(form_->findChild<QWidget*>("BExportar"), form_->BExportar);
  QCOMPARE(form_->findChild<QWidget*>("Label1"), form_->Label1);
}

void LayoutTest::ColoursAreReadBlueGreenRed() {
  // Traced: 16698818 is 0xFECDC2. The low byte 0xC2 = 194 becomes red, 0xCD = 205 green, and the
  // high byte 0xFE = 254 blue.
  QCOMPARE(ColorFromBgr(16698818), QColor(194, 205, 254));
  QCOMPARE(ColorFromBgr(8246265), QColor(249, 211, 125));
  QCOMPARE(ColorFromBgr(15128780), QColor(204, 216, 230));
}

void LayoutTest::PanelsShowTheirGradientsTopMiddleBottom() {
  // blue_start, blue_end and sand_start are the ColorFromBgr results checked in the previous test.
  const QColor blue_start(194, 205, 254), blue_middle(207, 242, 254), blue_end(204, 216, 230);
  const QColor sand_start(249, 211, 125), white(255, 255, 255), sand_end(255, 238, 221);
  struct Sample {
    const char* where;
    QPoint pixel;  // window coordinates, away from every control
    QColor expected;
  };
  const Sample samples[] = {
      // Draw3D2 (1..315 x 0..168): x = 10, clear of Label3 and BExportar.
      {"Draw3D2 top", {10, 0}, sand_start},
      {"Draw3D2 middle", {10, 84}, white},
      {"Draw3D2 bottom", {10, 168}, sand_end},
      // Draw3D3 (316..632 x 0..168).
      {"Draw3D3 top", {320, 0}, sand_start},
      {"Draw3D3 middle", {320, 84}, white},
      {"Draw3D3 bottom", {631, 168}, sand_end},
      // Draw3D1 (0..632 x 168..264); its first row lies under the upper panels.
      {"Draw3D1 second row", {600, 169}, blue_start},
      {"Draw3D1 middle", {600, 168 + 48}, blue_middle},
      {"Draw3D1 bottom", {600, 264}, blue_end},
      {"Draw3D1 bottom left", {0, 264}, blue_end},
  };
  // Every sample is compared with the default tolerance of 3 per channel.
  for (const Sample& sample : samples) {
    const QColor actual = image_.pixelColor(sample.pixel);
    QVERIFY2(Near(actual, sample.expected), Describe(actual, sample.expected, sample.where));
  }
  // Where no panel lies, the window's own background shows: the first column above the strip
  // and the last row.
  const QColor face = form_->palette().color(QPalette::Button);
  // Draw3D2 starts at x = 1, so column 0 above row 168 is left uncovered.
  QVERIFY2(Near(image_.pixelColor(0, 50), face), Describe(image_.pixelColor(0, 50), face, "x=0"));
  // Draw3D1 covers rows 168 to 264, so row 265, the last of the 266-pixel window, shows the
  // background.
  QVERIFY2(Near(image_.pixelColor(300, 265), face),
           Describe(image_.pixelColor(300, 265), face, "last row"));
}

void LayoutTest::LabelsShowTheirTextInTheirColoursOverTheGradient() {
  QCOMPARE(form_->Label1->text(), QStringLiteral("TransVelmoraAldrena V-1.2"));
  QCOMPARE(form_->Label3->text(), QStringLiteral("Transformar datos desde Aldrena hacia Velmora "));
  QCOMPARE(form_->Label4->text(), QStringLiteral("Transformar datos desde Velmora hacia Aldrena"));

  // Label1: red text; the rest of its rectangle shows the gradient (transparent background).
  const QRect label1 = InWindow(form_->Label1);
  // More than 40 strongly red pixels show that the caption was painted in red.
  QVERIFY(CountPixels(image_, label1, IsRed) > 40);
  // The rightmost column of Label1, at its vertical centre, lies past the end of the caption,
  // which the fonts test shows fits within 165 pixels.
  const QPoint past_text(label1.right(), label1.center().y());
  // If that pixel matches one 10 pixels further right, outside the label, then the label left the
  // gradient showing.
  QVERIFY2(Near(image_.pixelColor(past_text), image_.pixelColor(past_text.x() + 10, past_text.y())),
           "Label1 paints its own background");

  // Label3 and Label4: dark text on two lines inside their rectangles, nothing in the third
  // line, and the gradient around the text.
  for (QLabel* label : {form_->Label3, form_->Label4}) {
    const QRect rect = InWindow(label);
    // Each line band is 19 pixels tall, covering rows 0 to 18 and 19 to 37 of the label; rows 38
    // and 39 are not checked.
    const QRect first_line(rect.left(), rect.top(), rect.width(), 19);
    const QRect second_line(rect.left(), rect.top() + 19, rect.width(), 19);
    // For a 57-pixel label the third band covers rows 40 to 56. None of these 17 rows may hold a
    // dark pixel, so the text wraps to two lines and no more.
    const QRect third_line(rect.left(), rect.top() + 40, rect.width(), rect.height() - 40);
    QVERIFY2(CountPixels(image_, first_line, IsDark) > 100, qPrintable(label->objectName()));
    QVERIFY2(CountPixels(image_, second_line, IsDark) > 50, qPrintable(label->objectName()));
    QCOMPARE(CountPixels(image_, third_line, IsDark), 0);
    const QPoint corner(rect.right(), rect.bottom());
    const QColor beside = image_.pixelColor(rect.right() + 1, rect.bottom());
    // The label's bottom-right corner must match the pixel just right of it, within 4 per channel,
    // so the gradient shows through around the text.
    QVERIFY2(Near(image_.pixelColor(corner), beside, 4), qPrintable(label->objectName()));
  }
}

void LayoutTest::FontsAreLiberationSansAtTheGivenPixelHeights() {
  struct Expected {
    QWidget* widget;
    int pixel_size;
    bool bold;
  };
  const Expected table[] = {
      {form_.get(), 11, false},      {form_->Label1, 11, true},     {form_->Label3, 16, true},
      {form_->Label4, 16, true},     {form_->BClose, 11, false},    {form_->Button1, 11, false},
      {form_->BExportar, 11, false}, {form_->BImportar, 11, false},
  };
  for (const Expected& expected : table) {
    // QFontInfo reports the font actually matched, not the one requested, so a missing Liberation
    // Sans fails here.
    const QFontInfo used(expected.widget->font());
    const QByteArray name = expected.widget->objectName().toLatin1();
    QVERIFY2(used.family() == QLatin1String("Liberation Sans"),
             name + " uses " + used.family().toLatin1());
    QCOMPARE(used.pixelSize(), expected.pixel_size);
    QCOMPARE(used.bold(), expected.bold);
  }
  // The version caption fits its label.
  QVERIFY(QFontMetrics(form_->Label1->font()).horizontalAdvance(form_->Label1->text()) <= 165);
}

void LayoutTest::ButtonsShowTheirCaptionsAndGlyphs() {
  QCOMPARE(form_->BClose->text(), QStringLiteral("&Salir"));
  QCOMPARE(form_->Button1->text(), QStringLiteral("F1 Ayuda"));
  QCOMPARE(form_->BExportar->text(), QStringLiteral("Aceptar"));
  QCOMPARE(form_->BImportar->text(), QStringLiteral("Aceptar"));
  // The style's standard OK and close icons at 16 pixels are the reference images. Both must exist
  // and differ, or the comparisons below would prove nothing.
  const QImage ok = form_->style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage();
  const QImage close =
      form_->style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(16).toImage();
  QVERIFY(!ok.isNull() && !close.isNull() && ok != close);
  QCOMPARE(form_->BExportar->icon().pixmap(16).toImage(), ok);
  QCOMPARE(form_->BImportar->icon().pixmap(16).toImage(), ok);
  QCOMPARE(form_->BClose->icon().pixmap(16).toImage(), close);
  QVERIFY(form_->Button1->icon().isNull());
  // Every caption fits its button.
  for (QPushButton* button : {form_->BClose, form_->Button1, form_->BExportar, form_->BImportar}) {
    // The '&' marks the mnemonic and is not drawn, so it is removed before measuring.
    const int text = QFontMetrics(button->font()).horizontalAdvance(button->text().remove('&'));
    // Traced: a button with a glyph needs text + 20 + 8 pixels within its width. A 50-pixel
    // caption therefore needs at least 78 pixels, and these buttons are 75 or 89 wide.
    const int glyph = button->icon().isNull() ? 0 : 20;
    QVERIFY2(text + glyph + 8 <= button->width(), qPrintable(button->objectName()));
  }
}

void LayoutTest::FocusStartsOnBCloseAndTabRunsThroughTheButtons() {
  // The window must be active before focus and key events reach its controls.
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QCOMPARE(QApplication::focusWidget(), form_->BClose);
  // Tab visits the other three buttons in this order and then wraps back to BClose.
  const QWidget* order[] = {form_->Button1, form_->BExportar, form_->BImportar, form_->BClose};
  for (const QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
}

void LayoutTest::EscapeDoesNotCloseButSalirDoes() {
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  // Escape, sent to whichever control has the focus, leaves the window open.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(form_->isVisible());
  // The mnemonic of "&Salir", from whichever control has the focus.
  form_->BImportar->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
  QTRY_VERIFY(form_->closed());  // a mnemonic animates the click first
  QVERIFY(!form_->isVisible());
}

// Every button acts as the default while it has the focus, as the OK-kind buttons always do.
void LayoutTest::ReturnPressesTheButtonWithTheFocus() {
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  // Two null answers cancel the file dialog that each action button opens.
  harness_->prompts.answers = {std::nullopt, std::nullopt};
  form_->BExportar->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Return on BExportar ran its action: one dialog opened, then a missing-file box appeared.
  QCOMPARE(harness_->prompts.Dialogs(), 1);
  form_->BImportar->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(harness_->prompts.Dialogs(), 2);
  QCOMPARE(harness_->prompts.Boxes(), (QStringList{"No existe archivo", "No existe archivo"}));
  form_->Button1->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Return on Button1 sends exactly one help request.
  QCOMPARE(harness_->help.requests.size(), size_t{1});
  form_->BClose->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Return on BClose closes the form.
  QVERIFY(form_->closed());
}

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
