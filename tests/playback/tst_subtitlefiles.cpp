// Subtitle files found beside a media file by its stem.

#include "platform/files/PathBytes.h"
#include "playback/SubtitleFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace velumo;

namespace {

// Creates the file through the POSIX calls, using the bytes from pathToBytes, so a name that is
// not valid UTF-8 is made with exactly those bytes. It returns false on a failed open, a short
// write or a failed close, and close runs even after a short write.
bool touch(const QString& path) {
    const QByteArray bytes = pathToBytes(path);
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "1\n", 2) == 2;
    return ::close(fd) == 0 && ok;
}

} // namespace

class TestSubtitleFiles : public QObject {
    Q_OBJECT
private slots:
    void extensions_data();
    void extensions();
    void besideTheMedia();
    void nameBytesAndStemsWithDots();
    void networkAndMissingFolder();
};

void TestSubtitleFiles::extensions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("subtitle");
    // The extension is matched without regard to case and only on the last path part; .idx, a name
    // that is only .srt and a dotless srt do not count.
    QTest::newRow("srt") << "/a/film.srt" << true;
    QTest::newRow("ass upper") << "/a/film.ASS" << true;
    QTest::newRow("ssa") << "film.ja.ssa" << true;
    QTest::newRow("vtt") << "/a/b.c/film.vtt" << true;
    QTest::newRow("sub") << "/a/film.sub" << true;
    QTest::newRow("idx") << "/a/film.idx" << false;
    QTest::newRow("media") << "/a/film.mkv" << false;
    QTest::newRow("only extension") << "/a/.srt" << false;
    QTest::newRow("folder part") << "/a/film.srt/clip.mp4" << false;
    QTest::newRow("no extension") << "/a/srt" << false;
}

void TestSubtitleFiles::extensions() {
    QFETCH(QString, path);
    QFETCH(bool, subtitle);
    QCOMPARE(isSubtitleFileName(path), subtitle);
}

void TestSubtitleFiles::besideTheMedia() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // Only names made of the exact stem, at most one middle part and a subtitle extension should
    // match: Film.srt differs in case, film.x.y.srt has two middle parts, filmx and film2 extend
    // the stem, and .txt is no subtitle extension.
    for (const char* name : {"film.mkv", "film.srt", "film.ja.srt", "film.en.ASS", "film.vtt",
                             "film.pt-BR.ssa", "film.sub", "film.x.y.srt", "filmx.srt", "film2.srt",
                             "other.srt", "film.txt", "film.ja.txt", "Film.srt"})
        QVERIFY(touch(root + QLatin1Char('/') + QLatin1String(name)));
    // A folder with a subtitle's name is no file.
    QVERIFY(QDir(root).mkdir(QStringLiteral("film.fr.srt")));

    const QList<SubtitleFile> found = subtitleFilesBeside(root + QStringLiteral("/film.mkv"));
    // The list is expected in name order, and a middle part, when there is one, is kept as the
    // language; film.srt gets an empty one.
    const QList<SubtitleFile> expected = {
        {root + QStringLiteral("/film.en.ASS"), QStringLiteral("en")},
        {root + QStringLiteral("/film.ja.srt"), QStringLiteral("ja")},
        {root + QStringLiteral("/film.pt-BR.ssa"), QStringLiteral("pt-BR")},
        {root + QStringLiteral("/film.srt"), QString()},
        {root + QStringLiteral("/film.sub"), QString()},
        {root + QStringLiteral("/film.vtt"), QString()},
    };
    QCOMPARE(found, expected);
    // The media need not exist; another stem finds its own.
    QCOMPARE(subtitleFilesBeside(root + QStringLiteral("/other.mp4")),
             QList<SubtitleFile>({{root + QStringLiteral("/other.srt"), QString()}}));
    QVERIFY(subtitleFilesBeside(root + QStringLiteral("/nothing.mp4")).isEmpty());
}

void TestSubtitleFiles::nameBytesAndStemsWithDots() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A stem with dots of its own, and a name that is not valid UTF-8.
    const QString root = dir.path();
    // pathFromBytes turns bytes that are not UTF-8 into a QString, so the paths built from odd
    // carry those raw bytes.
    const QString odd = pathFromBytes(QByteArray("/caf\xe9"));
    QVERIFY(touch(root + QStringLiteral("/my.film.2024.srt")));
    QVERIFY(touch(root + QStringLiteral("/my.film.2024.ja.vtt")));
    QVERIFY(touch(root + odd + QStringLiteral(".ja.srt")));
    // Only the whole stem my.film.2024 counts; the dots inside it are not read as a language part.
    QCOMPARE(subtitleFilesBeside(root + QStringLiteral("/my.film.2024.mp4")),
             QList<SubtitleFile>({{root + QStringLiteral("/my.film.2024.ja.vtt"), "ja"},
                                  {root + QStringLiteral("/my.film.2024.srt"), QString()}}));
    const QList<SubtitleFile> found = subtitleFilesBeside(root + odd + QStringLiteral(".mkv"));
    QCOMPARE(found.size(), 1);
    // Comparing bytes checks that the path found maps back to the same bytes as the file that was
    // created.
    QCOMPARE(pathToBytes(found.at(0).path), pathToBytes(root + odd + QStringLiteral(".ja.srt")));
}

void TestSubtitleFiles::networkAndMissingFolder() {
    // A URL, a folder that does not exist and an empty path each give an empty list.
    QVERIFY(subtitleFilesBeside(QStringLiteral("http://example.com/film.mp4")).isEmpty());
    QVERIFY(subtitleFilesBeside(QStringLiteral("/no/such/folder/film.mp4")).isEmpty());
    QVERIFY(subtitleFilesBeside(QString()).isEmpty());
}

QTEST_GUILESS_MAIN(TestSubtitleFiles)
#include "tst_subtitlefiles.moc"
