#include "TimeText.h"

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

QString TimeText::write(MediaTime tim) {
    m_state.snapName = m_state.fileStem + QLatin1Char('_') + formatHms(tim, QLatin1Char('-'));
    m_state.chapName =
        m_state.fileStem + m_clock.now().toString(QStringLiteral("'_'yyyyMMdd-HHmmss"));
    return formatHms(tim, QLatin1Char(':'));
}

QString TimeText::remainingHint(MediaTime tim) const {
    return QStringLiteral("残り=") + formatHms(m_main.duration() - tim, QLatin1Char(':'));
}

} // namespace velumo
