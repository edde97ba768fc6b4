/*
 * Tests DropDownNumber, a number box with a range, a text edit and a pop-up slider: clamping and
 * change signals, reading typed text under the default locale, arrow keys and Alt+Down, the
 * slider, and deletion while its text holds the focus. init puts the default locale back to C
 * before each test, because typedText changes it for each row.
 */
#include "forms/widgets/DropDownNumber.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace velumo;

class DropDownNumberTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void setValueClampsAndSignalsChanges();
    void typedText_data();
    void typedText();
    void keysStepAndDropDown();
    void sliderSetsTheValue();
    void destroyedWhileItsTextHasTheFocus();
};

// The range is 50 to 1000 and the box starts at its minimum. 5000 clamps to 1000 and -1 to 50, and
// NaN and infinity leave it at 50, so exactly three changes are signalled: 500, 1000 and 50.
void DropDownNumberTest::setValueClampsAndSignalsChanges() {
    DropDownNumber box(50, 1000);
    QSignalSpy changed(&box, &DropDownNumber::valueChanged);
    QCOMPARE(box.value(), 50.0);
    box.setValue(500);
    box.setValue(500); // no change, no signal
    box.setValue(5000);
    box.setValue(-1);
    box.setValue(std::nan(""));
    box.setValue(INFINITY);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed[0][0].toDouble(), 500.0);
    QCOMPARE(changed[1][0].toDouble(), 1000.0);
    QCOMPARE(changed[2][0].toDouble(), 50.0);
    QCOMPARE(box.value(), 50.0);
    QCOMPARE(box.edit()->text(), QString("50"));
}

// Each row sets a locale, types into a 0 to 600 box holding 7, and expects the value and the text
// shown back. Text that does not parse or lies outside the range keeps 7; under de_DE both a comma
// and a point are read, but the value is shown with a comma.
void DropDownNumberTest::typedText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << "C"
                           << " 120 " << 120.0 << "120";
    QTest::newRow("fraction") << "C"
                              << "12.5" << 12.5 << "12.5";
    QTest::newRow("comma locale") << "de_DE"
                                  << "12,5" << 12.5 << "12,5";
    QTest::newRow("point under comma locale") << "de_DE"
                                              << "2.5" << 2.5 << "2,5";
    QTest::newRow("junk keeps value") << "C"
                                      << "abc" << 7.0 << "7";
    QTest::newRow("above range keeps value") << "C"
                                             << "601" << 7.0 << "7";
    QTest::newRow("below range keeps value") << "C"
                                             << "-1" << 7.0 << "7";
    QTest::newRow("maximum") << "C"
                             << "600" << 600.0 << "600";
}

void DropDownNumberTest::typedText() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QLocale::setDefault(QLocale(locale));
    DropDownNumber box(0, 600);
    box.setValue(7);
    box.edit()->setText(text);
    // Typed text is taken on editingFinished, emitted here directly so that no focus change is
    // needed.
    emit box.edit()->editingFinished();
    QCOMPARE(box.value(), value);
    QCOMPARE(box.edit()->text(), shown);
}

// Up at 599 reaches 600 and a second Up stays there; Down steps back by one. Plain Down only
// steps, while Alt+Down opens the pop-up with the slider on the current value and changes nothing.
void DropDownNumberTest::keysStepAndDropDown() {
    DropDownNumber box(0, 600);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setValue(599);
    QTest::keyClick(box.edit(), Qt::Key_Up);
    QTest::keyClick(box.edit(), Qt::Key_Up); // stays at the maximum
    QCOMPARE(box.value(), 600.0);
    QTest::keyClick(box.edit(), Qt::Key_Down);
    QCOMPARE(box.value(), 599.0);
    QVERIFY(!box.isPopupVisible());
    QTest::keyClick(box.edit(), Qt::Key_Down, Qt::AltModifier);
    QVERIFY(box.isPopupVisible());
    QCOMPARE(box.slider()->value(), 599);
    QCOMPARE(box.value(), 599.0); // opening moves nothing
    box.hidePopup();
    QVERIFY(!box.isPopupVisible());
}

// The slider spans the box's range. The spy is made after setValue(320), so it counts only End
// moving the slider to 1000, which must become the value and the text with exactly one signal.
void DropDownNumberTest::sliderSetsTheValue() {
    DropDownNumber box(50, 1000);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setValue(320);
    QSignalSpy changed(&box, &DropDownNumber::valueChanged);
    box.showPopup();
    QCOMPARE(box.slider()->minimum(), 50);
    QCOMPARE(box.slider()->maximum(), 1000);
    QCOMPARE(box.slider()->value(), 320);
    QTest::keyClick(box.slider(), Qt::Key_End);
    QCOMPARE(box.value(), 1000.0);
    QCOMPARE(box.edit()->text(), QString("1000"));
    QCOMPARE(changed.size(), 1);
}

// A window closed with the box's text focused takes the focus from the text
// while the box is being destroyed: the box must not be called then.
void DropDownNumberTest::destroyedWhileItsTextHasTheFocus() {
    QWidget window;
    auto* box = new DropDownNumber(0, 600, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->edit()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(box->edit()->hasFocus(), 3000);
    box->edit()->setText(QStringLiteral("12"));
    QSignalSpy changed(box, &DropDownNumber::valueChanged);
    // Deleting the box while its edit has the focus and holds the uncommitted text 12 must emit no
    // valueChanged, and the focus must end on nothing or on the window.
    delete box;
    QCOMPARE(changed.count(), 0);
    QVERIFY(window.focusWidget() == nullptr || window.focusWidget() == &window);
}

QTEST_MAIN(DropDownNumberTest)
#include "tst_dropdownnumber.moc"
