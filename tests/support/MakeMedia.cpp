/*
 * Makes test media by running ffmpeg as a child process; makeColourClip builds the filter
 * arguments and hands them to runFfmpeg.
 */
#include "MakeMedia.h"

#include <QFile>
#include <QProcess>

namespace velumo::test {

bool runFfmpeg(const QStringList& args, int msec) {
    QProcess p;
    // ffmpeg's error text goes straight to the test's own error output.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                  QStringLiteral("error"), QStringLiteral("-y")} +
                                          args);
    // On timeout the child is killed and reaped before failure is reported.
    if (!p.waitForFinished(msec)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool makeColourClip(const QString& path, const QString& colour, double seconds) {
    if (QFile::exists(path))
        return true;
    // For red and 2 seconds the video input is color=c=red:s=320x240:r=25:d=2, and -shortest ends
    // the file at the shorter stream.
    return runFfmpeg({"-f", "lavfi", "-i",
                      QStringLiteral("color=c=%1:s=320x240:r=25:d=%2").arg(colour).arg(seconds),
                      "-f", "lavfi", "-i",
                      QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v",
                      "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
}

} // namespace velumo::test
