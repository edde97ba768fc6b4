/*
 * Builds the continuous-snapshot dialog from fixed-position labels, an interval combo box and two
 * buttons. The combo box is refilled on every show that the program asks for. The Yes button only
 * emits runRequested with the chosen interval and leaves the dialog open for the run, while Cancel
 * rejects it.
 */
#include "forms/ContinuousDialog.h"

#include "forms/WindowHelpers.h"
#include "snapshots/ContinuousRun.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace velumo {

namespace {

// Creates a label with the given object name, font and fixed geometry; the caller keeps the
// returned pointer only when it styles the label further.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry,
              const QFont& font) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    l->setGeometry(geometry);
    return l;
}

} // namespace

ContinuousDialog::ContinuousDialog(QWidget* parent) : QDialog(parent) {
    setUpToolWindow(this, QStringLiteral("Form4"), QStringLiteral("Velumo 連続スナップショット"),
                    QSize(454, 90));
    // The labels' family, then families that also show Japanese.
    QFont labelFont = font();
    // Qt tries these families in order for the characters the first one lacks, so the Japanese
    // text still shows without the first font installed.
    labelFont.setFamilies({QStringLiteral("BIZ UDPGothic"), QStringLiteral("IPAPGothic"),
                           QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                           QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")});

    label(
        this, "Label2",
        QStringLiteral("時間間隔が短いと大量のスナップ画像ファイルが作成されますが、いいですか？"),
        QRect(16, 8, 430, 17), labelFont);
    label(this, "Label1", QStringLiteral("連続スナップ時間間隔"), QRect(16, 35, 125, 17),
          labelFont);
    QLabel* escHint =
        label(this, "Label3",
              QStringLiteral("連続スナップを中止するときは、[ESC]キーを長押ししてください。"),
              QRect(16, 62, 409, 17), labelFont);
    escHint->setStyleSheet(QStringLiteral("color: yellow;"));

    m_intervals = new QComboBox(this);
    m_intervals->setObjectName(QStringLiteral("ComboBox1"));
    m_intervals->setGeometry(144, 32, 81, 22);

    auto* yes = new QPushButton(QStringLiteral("はい (スナップ作成)"), this);
    yes->setObjectName(QStringLiteral("Button1"));
    yes->setGeometry(233, 33, 105, 22);
    // Neither button becomes the dialog's default, so pressing Enter neither starts a run nor
    // cancels.
    yes->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setGeometry(346, 33, 80, 22);
    cancel->setAutoDefault(false);

    connect(yes, &QPushButton::clicked, this, [this] { emit runRequested(intervalSeconds()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int ContinuousDialog::intervalSeconds() const {
    const int index = m_intervals->currentIndex();
    // Before the first show the combo box is empty and its index is -1, so the third interval is
    // used, the same one every showing preselects.
    return index >= 0 ? ContinuousRun::kIntervals[index] : ContinuousRun::kIntervals[2];
}

void ContinuousDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows caused by the window system, such as a restore from minimised, keep the current
    // choice; only shows the program asks for refill the list and reset it.
    if (event->spontaneous())
        return;
    // The list is cleared first, so repeated showings do not add the intervals a second time.
    m_intervals->clear();
    for (int seconds : ContinuousRun::kIntervals)
        m_intervals->addItem(QString::number(seconds) + QStringLiteral("秒おき"));
    m_intervals->setCurrentIndex(2);
}

} // namespace velumo
