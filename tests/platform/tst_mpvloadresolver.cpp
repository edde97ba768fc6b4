/*
 * Tests MpvLoadResolver in two ways. The first way feeds scripted mpv events (command replies,
 * entry starts, loads, ends and idle) to a resolver through `resolve`, then compares the outcome
 * it reports with a table. The second way builds real files, playlists, a folder and a fifo in a
 * temporary folder, then asks `MpvLoadResolver::localDeadEnd` whether a path is known to be
 * unplayable before mpv is asked. The `outcome` table rows cover event order, older entries'
 * events and nested or self-naming playlists. The `localDeadEnd` rows cover missing entries,
 * cycles and percent-encoded file URLs.
 */
#include "platform/files/PathBytes.h"
#include "platform/mpv/MpvLoadResolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velumo;

namespace {

using EndKind = MpvLoadResolver::EndKind;

// Feeds `steps` ("reply 1; start 1; load 1; end 1 redirect; idle", ends
// being redirect, error or other) to a resolver and describes its outcome:
// "waiting", "loaded <entry>" or "failed: <reason>".
QString resolve(const QString& steps) {
    // Every table row runs against this one resolver. Its steps use ids such as 1, 7 or 8 to match
    // or miss the entry the reply names.
    MpvLoadResolver load(1, QStringLiteral("/m/list.m3u8"));
    for (const QString& step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString& verb = words.at(0);
        // A step with no number, such as "idle", gets id -1. "reply -1" passes the same value
        // explicitly.
        const std::int64_t id = words.size() > 1 ? words.at(1).toLongLong() : -1;
        if (verb == QLatin1String("reply"))
            load.replied(id);
        else if (verb == QLatin1String("start"))
            load.started(id);
        else if (verb == QLatin1String("load"))
            load.fileLoaded(id);
        else if (verb == QLatin1String("idle"))
            load.idle();
        else if (verb == QLatin1String("refuse"))
            load.fail(QStringLiteral("refused"));
        else if (verb == QLatin1String("end")) {
            // An "end" step must carry its kind as the third word, e.g. "end 2 error".
            const QString& kind = words.at(2);
            load.ended(id,
                       kind == QLatin1String("redirect") ? EndKind::Redirect
                       : kind == QLatin1String("error")  ? EndKind::Error
                                                         : EndKind::Other,
                       QStringLiteral("end of %1").arg(id));
        } else
            qFatal("unknown step %s", qPrintable(step));
    }
    switch (load.outcome()) {
    case MpvLoadResolver::Outcome::Waiting:
        return QStringLiteral("waiting");
    case MpvLoadResolver::Outcome::Loaded:
        return QStringLiteral("loaded %1").arg(load.entryId());
    case MpvLoadResolver::Outcome::Failed:
        return QStringLiteral("failed: ") + load.failure();
    }
    // Reached only if the outcome is none of the three values.
    return QString();
}

} // namespace

class TestMpvLoadResolver : public QObject {
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
    void localDeadEnd_data();
    void localDeadEnd();
};

void TestMpvLoadResolver::outcome_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("outcome");
    // The failure text shared by every playlist row that ends idle with nothing loaded.
    const QString nonePlays =
        QStringLiteral("failed: it is a playlist none of whose entries plays");

    // A file of its own.
    QTest::newRow("file") << "reply 1; start 1; load 1"
                          << "loaded 1";
    // Events may come before the command's reply; the resolver must hold them until the reply
    // names entry 1.
    QTest::newRow("file, events before the reply") << "start 1; load 1; reply 1"
                                                   << "loaded 1";
    QTest::newRow("file started, not loaded yet") << "reply 1; start 1"
                                                  << "waiting";
    QTest::newRow("file fails") << "reply 1; start 1; end 1 error"
                                << "failed: end of 1";
    QTest::newRow("file stopped before it loaded") << "reply 1; start 1; end 1 other"
                                                   << "failed: end of 1";
    // A reply naming no entry fails with its own reason, even though entry 1 has started.
    QTest::newRow("reply names no entry") << "start 1; reply -1"
                                          << "failed: mpv named no playlist entry";
    // A failure reported before any event wins, and later events do not turn it into a load.
    QTest::newRow("command refused") << "refuse; reply 1; start 1; load 1"
                                     << "failed: refused";
    // The reply names 8, so the end of 7 before it must not fail this load.
    QTest::newRow("an older entry's events are not this load's")
        << "start 7; load 7; end 7 other; reply 8; start 8; load 8"
        << "loaded 8";
    QTest::newRow("idle before a playlist is known") << "idle; reply 1; start 1; load 1"
                                                     << "loaded 1";
    // Once loaded, a later error end or idle leaves the outcome as it was.
    QTest::newRow("events after the outcome change nothing")
        << "reply 1; start 1; load 1; end 1 error; idle"
        << "loaded 1";

    // A playlist file: its first playable entry.
    QTest::newRow("playlist, first entry plays")
        << "reply 1; start 1; end 1 redirect; start 2; load 2"
        << "loaded 2";
    // The redirect of entry 1 makes entry 2 the one awaited; the reply coming last changes
    // nothing.
    QTest::newRow("playlist, all before the reply")
        << "start 1; end 1 redirect; start 2; load 2; reply 1"
        << "loaded 2";
    // The entry awaited is the first one after the list, not the latest.
    QTest::newRow("playlist, all before the reply, first entry stopped")
        << "start 1; end 1 redirect; start 2; load 2; end 2 other; start 3; load 3; reply 1"
        << "failed: end of 2";
    // A redirect alone leaves the load waiting for the list's first entry.
    QTest::newRow("playlist, entries not started yet") << "reply 1; start 1; end 1 redirect"
                                                       << "waiting";
    // Error ends skip to the next entry: entries 2 and 3 fail, and 4 loads.
    QTest::newRow("playlist, failing entries are passed over")
        << "reply 1; start 1; end 1 redirect; start 2; end 2 error; start 3; end 3 error; "
           "start 4; load 4"
        << "loaded 4";
    // Unlike an error, an "other" end of the awaited entry fails the load with that entry's
    // reason.
    QTest::newRow("playlist, an entry stopped ends the load")
        << "reply 1; start 1; end 1 redirect; start 2; end 2 other"
        << "failed: end of 2";
    QTest::newRow("playlist, none plays") << "reply 1; start 1; end 1 redirect; start 2; "
                                             "end 2 error; idle"
                                          << nonePlays;
    QTest::newRow("playlist, empty") << "reply 1; start 1; end 1 redirect; idle" << nonePlays;
    // A redirect from an entry of the list is followed again, so entry 3, two lists deep, loads.
    QTest::newRow("playlist naming a playlist")
        << "reply 1; start 1; end 1 redirect; start 2; end 2 redirect; start 3; load 3"
        << "loaded 3";
    // A list that names itself redirects on and on until mpv gives up and
    // goes idle; the load then fails instead of waiting for ever.
    QTest::newRow("playlist naming itself")
        << "reply 1; start 1; end 1 redirect; start 2; end 2 redirect; start 3; end 3 redirect; "
           "idle"
        << nonePlays;
}

void TestMpvLoadResolver::outcome() {
    QFETCH(QString, steps);
    QFETCH(QString, outcome);
    // Each row's steps are run through a fresh resolver and its described outcome compared as
    // text.
    QCOMPARE(resolve(steps), outcome);
}

void TestMpvLoadResolver::localDeadEnd_data() {
    QTest::addColumn<QStringList>("files"); // "name: entry, entry" (a list) or "name" (a file)
    QTest::addColumn<QString>("path");      // asked for, in the folder
    QTest::addColumn<bool>("playable");

    QTest::newRow("file") << QStringList{"a.mp4"} << "a.mp4" << true;
    QTest::newRow("missing") << QStringList{} << "a.mp4" << false;
    // "sub" and "fifo" exist in every row's folder, so these rows name no files of their own.
    QTest::newRow("folder") << QStringList{} << "sub" << false;
    QTest::newRow("fifo") << QStringList{} << "fifo" << false;
    // An address cannot be checked locally, so it is never a dead end, even with nothing
    // listening.
    QTest::newRow("address") << QStringList{} << "http://127.0.0.1:1/radio" << true;
    QTest::newRow("list of a file") << QStringList{"a.mp4", "l.m3u8: a.mp4"} << "l.m3u8" << true;
    QTest::newRow("list of an address")
        << QStringList{"l.m3u: http://127.0.0.1:1/radio"} << "l.m3u" << true;
    // A list naming only itself, or two lists naming each other, leave nothing that could play.
    QTest::newRow("list naming itself") << QStringList{"l.m3u8: l.m3u8"} << "l.m3u8" << false;
    QTest::newRow("two lists naming each other")
        << QStringList{"l.m3u8: m.m3u8", "m.m3u8: l.m3u8"} << "l.m3u8" << false;
    // A cycle is a dead end only if no entry along the way reaches something playable; here a.mp4
    // after the self-reference does.
    QTest::newRow("itself, then a file")
        << QStringList{"a.mp4", "l.m3u8: l.m3u8, a.mp4"} << "l.m3u8" << true;
    QTest::newRow("missing entries, a fifo and a folder")
        << QStringList{"l.m3u8: x.mp4, y.mp4, fifo, sub"} << "l.m3u8" << false;
    QTest::newRow("a list of lists, the last with a file")
        << QStringList{"a.mp4", "l.m3u8: m.m3u8, n.m3u8", "m.m3u8: l.m3u8", "n.m3u8: a.mp4"}
        << "l.m3u8" << true;
    // "l.m3u8:" makes a list holding only the header line.
    QTest::newRow("empty list") << QStringList{"l.m3u8:"} << "l.m3u8" << false;

    // File URLs, percent-encoded as players and browsers write them.
    QTest::newRow("file URL, a space")
        << QStringList{"a%20b.mp4", "l.m3u8: file://$DIR/a%20b.mp4"} << "l.m3u8" << true;
    QTest::newRow("file URL, a Japanese name")
        << QStringList{"%E5%8B%95%E7%94%BB 1.mp4", "l.m3u8: file://$DIR/%E5%8B%95%E7%94%BB%201.mp4"}
        << "l.m3u8" << true;
    // The name's byte %E9 is written raw, not as UTF-8, so the URL must be decoded to bytes rather
    // than to text.
    QTest::newRow("file URL, a name that is no UTF-8")
        << QStringList{"caf%E9.mp4", "l.m3u: file://$DIR/caf%E9.mp4"} << "l.m3u" << true;
    QTest::newRow("file URL, upper-case scheme")
        << QStringList{"a%20b.mp4", "l.m3u8: FILE://$DIR/a%20b.mp4"} << "l.m3u8" << true;
    // The list holds "a%2520b.mp4" as written; decoded once it becomes "a%20b.mp4", which does not
    // match the file "a b.mp4".
    QTest::newRow("file URL of a missing file")
        << QStringList{"a b.mp4", "l.m3u8: file://$DIR/a%2520b.mp4"} << "l.m3u8" << false;
    QTest::newRow("file URL of the list itself")
        << QStringList{"l%201.m3u8: file://$DIR/l%25201.m3u8"} << "l%201.m3u8" << false;
    // The URL names "m n.m3u8", whose plain entry "a b.mp4" exists, so the chain plays.
    QTest::newRow("file URL of a list of a file")
        << QStringList{"a%20b.mp4", "l.m3u8: file://$DIR/m%20n.m3u8", "m%20n.m3u8: a b.mp4"}
        << "l.m3u8" << true;
    // Only mpv can tell what a host's file is.
    QTest::newRow("file URL naming a host")
        << QStringList{"l.m3u8: file://server/share/a.mp4"} << "l.m3u8" << true;
    // With "raw:", the entry is written as the decoded bytes themselves, not as a URL.
    QTest::newRow("plain entry, a name that is no UTF-8")
        << QStringList{"caf%E9.mp4", "l.m3u8: raw:caf%E9.mp4"} << "l.m3u8" << true;
    // The asked path itself is a file URL, so it goes through $DIR substitution instead of being
    // joined to the folder.
    QTest::newRow("asked for as a file URL")
        << QStringList{"a%20b.mp4"} << "file://$DIR/a%20b.mp4" << true;
    QTest::newRow("asked for as a file URL, missing")
        << QStringList{} << "file://$DIR/a%20b.mp4" << false;
}

// What can never play is told before mpv is asked, without waiting. Names
// of files are given percent-encoded (their bytes need not be UTF-8); in
// list entries "$DIR" stands for the folder, and an entry "raw:NAME" is
// written as NAME's bytes.
void TestMpvLoadResolver::localDeadEnd() {
    QFETCH(QStringList, files);
    QFETCH(QString, path);
    QFETCH(bool, playable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder and the fifo are made for every row, so entries "sub" and "fifo" can name them.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) ==
            0);
    const QByteArray folder = QFile::encodeName(dir.path());
    const auto entryBytes = [&](const QString& entry) {
        // Entries are trimmed, so "a, b" splits cleanly, and "$DIR" is replaced by the folder's
        // bytes.
        QByteArray bytes = entry.trimmed().toUtf8().replace("$DIR", folder);
        if (bytes.startsWith("raw:"))
            bytes = QByteArray::fromPercentEncoding(bytes.mid(4));
        return bytes;
    };
    for (const QString& file : std::as_const(files)) {
        // The first colon separates a list's name from its entries; a row with no colon becomes an
        // empty plain file.
        const qsizetype colon = file.indexOf(QLatin1Char(':'));
        // File names in rows are percent-encoded, so "a%20b.mp4" is created as "a b.mp4".
        const QByteArray name =
            QByteArray::fromPercentEncoding((colon < 0 ? file : file.left(colon)).toUtf8());
        QByteArray text;
        if (colon >= 0) {
            // Every list starts with an #EXTM3U line and has one entry per line.
            text = "#EXTM3U\n";
            for (const QString& entry :
                 file.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                text += entryBytes(entry) + "\n";
        }
        // QFile cannot give names that are no UTF-8 back as their bytes.
        const int fd =
            ::open((folder + "/" + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        const ssize_t written = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
        // The descriptor is closed and checked before the byte count is compared, so it is not
        // left open when that comparison fails.
        QVERIFY(::close(fd) == 0);
        QCOMPARE(written, static_cast<ssize_t>(text.size()));
    }
    // A path containing "://" is used as a URL with $DIR filled in. Any other path is joined to
    // the folder after decoding and turned into a path by pathFromBytes.
    const QString asked =
        path.contains(QLatin1String("://"))
            ? QString::fromUtf8(entryBytes(path))
            : pathFromBytes(folder + "/" + QByteArray::fromPercentEncoding(path.toUtf8()));
    // An empty reason means playable; otherwise the reason is printed when the expectation fails.
    const QString reason = MpvLoadResolver::localDeadEnd(asked);
    QVERIFY2(reason.isEmpty() == playable, qPrintable(reason));
}

QTEST_GUILESS_MAIN(TestMpvLoadResolver)
#include "tst_mpvloadresolver.moc"
