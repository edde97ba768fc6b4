/*
 * Installs one application-wide look: a proxy over the Fusion style that changes one slider hint,
 * a palette of dark greys with light text, and a style sheet that paints the named top-level forms
 * and the splitter handle. The style sheet selects by object name, so its background reaches only
 * widgets whose names match.
 */
#include "forms/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

namespace velumo {

namespace {

// Fusion, with sliders whose thumb jumps to a left click on the groove.
class PlayerStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Answering LeftButton here makes a left click on the groove move the thumb to that point
        // instead of stepping by a page.
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void applyDarkTheme(QApplication& app) {
    // The application takes the proxy, which wraps the Fusion style made by the factory.
    app.setStyle(new PlayerStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QPalette pal;
    const QColor window(0x34, 0x34, 0x34);
    const QColor base(0x24, 0x24, 0x24);
    const QColor text(0xE0, 0xE0, 0xE0);
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, window);
    pal.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
    pal.setColor(QPalette::ToolTipText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Button, QColor(0x45, 0x45, 0x45));
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Highlight, QColor(0x3A, 0x6E, 0xA5));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    // These two come after the settings above, which apply to every colour group and would
    // otherwise overwrite the disabled grey.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    app.setPalette(pal);
    app.setStyleSheet(QStringLiteral(
        "QWidget#FormKaspo1, QWidget#Form2, QWidget#Form3, QWidget#Form4, QWidget#Form5,"
        " QWidget#Form6 { background-color: #343434; }"
        " QSplitter#Splitter2::handle { background-color: #343434; image: none; }"
        " QToolTip { color: #e0e0e0; background-color: #202020; border: 1px solid #555555; }"));
}

} // namespace velumo
