/*
 * Converts chapter-panel time lines to and from locale-formatted seconds and carries out the
 * panel's two actions. A thumbnail click reads one line, turns it into player units, then seeks
 * the main player and plays. The save button first makes the chapter folder, then emits the
 * current time text, writes the panel's picture and confirms. Each step reports a failure through
 * the dialogs in Deps and stops there.
 */
#include "snapshots/ChapterCommands.h"

#include "snapshots/SnapshotFiles.h"

#include <cmath>

namespace velumo {

QString chapterTimeLine(float seconds, const QLocale& locale) {
    // The general form has no digit grouping.
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // A float widened to double and printed with 15 significant digits reads back to the same
    // float. For example, 0.1f prints as 0.100000001490116 and converts back to 0.1f.
    return plain.toString(static_cast<double>(seconds), 'g', 15);
}

std::optional<float> readChapterTimeLine(const QString& line, const QLocale& locale) {
    bool ok = false;
    // Trimming accepts surrounding blanks or a newline. Parsing with the same locale accepts the
    // decimal separator that chapterTimeLine wrote.
    const double value = locale.toDouble(line.trimmed(), &ok);
    // Rejects infinities and NaN, which the locale parser may accept.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return static_cast<float>(value);
}

ChapterCommands::ChapterCommands(const Deps& deps, QObject* parent) : QObject(parent), m_d(deps) {}

void ChapterCommands::jumpTo(int viewNumber, const QStringList& timeLines) {
    const int line = viewNumber - 1;
    if (line < 0 || line >= timeLines.size()) {
        m_d.context.dialogs.errorReport(
            QStringLiteral("時間リストに %1 行目がありません").arg(viewNumber));
        return;
    }
    const std::optional<float> seconds = readChapterTimeLine(timeLines.at(line), m_d.locale);
    if (!seconds) {
        m_d.context.dialogs.errorReport(
            QStringLiteral("'%1' は有効な浮動小数点数ではありません").arg(timeLines.at(line)));
        return;
    }
    // The product is rounded to the nearest unit, unlike RunPlan::seekTarget, which cuts toward
    // zero. At 1000 units per second, 2.4996 s gives 2499.6 and becomes 2500.
    const double units =
        static_cast<double>(*seconds) * static_cast<double>(m_d.playing.unitsPerSecond);
    m_d.context.mainPlayer.setCurrentTime(static_cast<MediaTime>(std::nearbyint(units)));
    m_d.context.mainPlayer.play();
}

void ChapterCommands::savePanel(const QImage& grid) {
    if (grid.isNull()) {
        m_d.context.dialogs.message(MessageKind::Information,
                                    QStringLiteral("保存するチャプター画像がありません"),
                                    {MessageButton::No, MessageButton::Ok}, MessageButton::Ok);
        return;
    }
    // A folder that cannot be made is reported before the time box is touched or anything is
    // written.
    const SaveResult folder = makePictureFolder(m_d.playing.folder, PictureKind::Chapter);
    if (!folder.ok) {
        m_d.context.dialogs.errorReport(folder.error);
        return;
    }
    // The time box is updated from the main player's position even when the write below fails.
    const MediaTime now = m_d.context.mainPlayer.currentTime();
    const QString text = m_d.context.timeText.write(now);
    emit currentTimeWritten(text, m_d.context.timeText.remainingHint(now));
    const SaveResult saved = savePicture(grid, m_d.playing.folder, PictureKind::Chapter,
                                         chapterStem(m_d.playing.stem, m_d.clock.now()));
    if (!saved.ok) {
        m_d.context.dialogs.errorReport(saved.error);
        return;
    }
    m_d.context.dialogs.message(MessageKind::Information,
                                QStringLiteral("チャプターパネルを画像として保存しました"),
                                {MessageButton::No, MessageButton::Ok}, MessageButton::Ok);
}

} // namespace velumo
