/*
 * Formats media times as hour, minute and second text, and builds file-name stems from that text.
 */
#include "playback/TimeText.h"

namespace velumo {

QString formatHms(MediaTime tim, QChar separator) {
    // Cut toward zero: 3725 s gives 01:02:05, while -65 s gives 00:-01:-05 because each part keeps
    // the sign.
    const long long sec = tim / kUnitsPerSecond;
    const long long h = sec / 3600;
    const long long m = (sec % 3600) / 60;
    const long long s = sec % 60;
    const QString sep(separator);
    return QString::asprintf("%.2lld", h) + sep + QString::asprintf("%.2lld", m) + sep +
           QString::asprintf("%.2lld", s);
}

QString snapshotStem(const QString& fileStem, MediaTime tim) {
    return fileStem + QLatin1Char('_') + formatHms(tim, QLatin1Char('-'));
}

QString chapterStem(const QString& fileStem, const QDateTime& clockTime) {
    return fileStem + clockTime.toString(QStringLiteral("'_'yyyyMMdd-HHmmss"));
}

QString TimeText::write(MediaTime tim) const {
    return formatHms(tim, QLatin1Char(':'));
}

QString TimeText::remainingHint(MediaTime tim) const {
    // A time past the duration gives a negative difference, shown with signed parts as above.
    return QStringLiteral("残り=") + formatHms(m_main.duration() - tim, QLatin1Char(':'));
}

} // namespace velumo
