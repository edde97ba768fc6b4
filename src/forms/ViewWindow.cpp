/*
 * Builds the window that shows the sub player's view; the view widget fills a margin-free panel,
 * which fills the window.
 */
#include "forms/ViewWindow.h"

#include "forms/WindowHelpers.h"

#include <QVBoxLayout>

namespace velumo {

ViewWindow::ViewWindow(IMediaBackend& backend, IMediaPlayer& subPlayer, QWidget* parent)
    : QWidget(parent) {
    setUpToolWindow(this, QStringLiteral("Form2"), QStringLiteral("Velumo ビューパネル"),
                    QSize(300, 200));
    // setUpToolWindow fixes the size at 300 x 200; these two calls widen that again, so the window
    // can be resized freely from 100 x 60 upward.
    setMinimumSize(QSize(100, 60));
    setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    resize(300, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlPView"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* view = backend.createView(subPlayer, panel)->widget();
    view->setObjectName(QStringLiteral("MediaPlayerControl_sub"));
    panelLayout->addWidget(view);
    layout->addWidget(panel);
}

ViewWindow::~ViewWindow() = default;

} // namespace velumo
