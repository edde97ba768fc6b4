#include "TimeText.h"

#include <QLineEdit>

namespace velumo {

QString formatHms(MediaTime tim, QChar separator) {
    const long long sec = tim / kUnitsPerSecond;
    const long long h = sec / 3600;
    const long long m = (sec % 3600) / 60;
    const long long s = sec % 60;
    const QString sep(separator);
    return QString::asprintf("%.2lld", h) + sep + QString::asprintf("%.2lld", m) + sep +
           QString::asprintf("%.2lld", s);
}

void TimeWriter::timeKaku(QLineEdit& box, MediaTime tim) {
    const MediaTime left = m_main.duration() - tim;
    box.setText(formatHms(tim, QLatin1Char(':')));
    if (box.objectName() == QLatin1String("edNow"))
        box.setToolTip(QStringLiteral("残り=") + formatHms(left, QLatin1Char(':')));
    m_state.snapName = m_state.fileStem + QLatin1Char('_') + formatHms(tim, QLatin1Char('-'));
    m_state.chapName =
        m_state.fileStem + m_clock.now().toString(QStringLiteral("'_'yyyyMMdd-HHmmss"));
}

} // namespace velumo
