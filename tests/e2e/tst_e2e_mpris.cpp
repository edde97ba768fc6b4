#include "PlayerProcess.h"
#include "SessionBus.h"
#include "TestUtil.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace velumo::test;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 10000;

// Runs playerctl for the player with `args`; its output, trimmed, or
// "<failed>" when it did not end well within 10 s.
QString playerctl(const QStringList& args) {
    QProcess p;
    p.start("playerctl", QStringList{"-p", "velumo"} + args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return "<failed>";
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "<failed>";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

double positionSeconds() {
    bool ok = false;
    const double seconds = playerctl({"position"}).toDouble(&ok);
    return ok ? seconds : -1;
}

// The video area of the player's window, as on the screen.
QImage videoArea(const QString& window) {
    const QRect g = PlayerSandbox::windowGeometry(window);
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, g.x(), g.y(), g.width() - 207, g.height() - 50)
        .toImage();
}

// Whether the picture changes within two seconds.
bool pictureMoves(const QString& window) {
    const QImage first = videoArea(window);
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(200);
        if (videoArea(window) != first)
            return true;
    }
    return false;
}

// ffmpeg makes a 60 s clip, red for its first 30 s and green after, with a
// white square sliding along its top, and a tone.
bool makeHalvesClip(const QString& path) {
    return runFfmpeg(
        {"-f",
         "lavfi",
         "-i",
         "color=c=red:s=320x240:r=25:d=30",
         "-f",
         "lavfi",
         "-i",
         "color=c=green:s=320x240:r=25:d=30",
         "-f",
         "lavfi",
         "-i",
         "color=c=white:s=40x40:r=25:d=60",
         "-f",
         "lavfi",
         "-i",
         "sine=frequency=440:duration=60",
         "-filter_complex",
         "[0][1]concat=n=2:v=1:a=0[bg];[bg][2]overlay=x='mod(t*100,280)':y=20:shortest=1[v]",
         "-map",
         "[v]",
         "-map",
         "3",
         "-c:v",
         "libx264",
         "-pix_fmt",
         "yuv420p",
         "-g",
         "25",
         "-c:a",
         "aac",
         "-shortest",
         path});
}

} // namespace

// The desktop's player controls (MPRIS), driven by playerctl on a private
// session bus against the real binary.
class MprisE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void playerctlDrivesThePlayer();
    void withoutBusThePlayerRunsSilently();

private:
    QString clip(const char* name) const { return m_media.filePath(name); }

    std::unique_ptr<SessionBus> m_bus;
    QTemporaryDir m_media;
};

void MprisE2E::initTestCase() {
    QVERIFY(m_media.isValid());
    QVERIFY(makeHalvesClip(clip("a.mp4")));
    QVERIFY(makeColourClip(clip("b.mp4"), "blue", 20));
}

void MprisE2E::init() {
    QTRY_VERIFY_WITH_TIMEOUT(PlayerSandbox::playerWindows().isEmpty(), 10000);
}

void MprisE2E::playerctlDrivesThePlayer() {
    m_bus = std::make_unique<SessionBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    PlayerSandbox box;
    QVERIFY(box.isValid());
    // The saved list holds b; the start with a appends a and plays it.
    QVERIFY(writeFile(box.folder() + "/listdata.txt", clip("b.mp4").toUtf8() + "\r\n"));
    QProcess* player = box.start({clip("a.mp4")});
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStartMs);
    QCOMPARE(playerctl({"metadata", "--format", "{{xesam:title}}"}), QString("a.mp4"));
    bool ok = false;
    const qlonglong length = playerctl({"metadata", "mpris:length"}).toLongLong(&ok);
    QVERIFY(ok);
    QVERIFY2(qAbs(length - 60'000'000) < 200'000, qPrintable(QString::number(length)));
    QTRY_VERIFY_WITH_TIMEOUT(isRed(PlayerSandbox::videoCentre(window)), kStepMs);
    QVERIFY(pictureMoves(window));

    // Pause: the picture stops.
    QCOMPARE(playerctl({"pause"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Paused"), kStepMs);
    QVERIFY(!pictureMoves(window));

    // position 30: the picture of 30 s, paused there.
    QCOMPARE(playerctl({"position", "30"}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(isGreen(PlayerSandbox::videoCentre(window)), kStepMs);
    QVERIFY2(qAbs(positionSeconds() - 30.0) < 0.5, qPrintable(playerctl({"position"})));
    QCOMPARE(playerctl({"status"}), QString("Paused"));

    // play-pause plays on, as the Ply/Stp button.
    QCOMPARE(playerctl({"play-pause"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QString("Playing"), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(positionSeconds() > 30.5, kStepMs);

    // next: from the last entry to the first.
    QCOMPARE(playerctl({"next"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"metadata", "--format", "{{xesam:title}}"}),
                              QString("b.mp4"), kStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStepMs);
    QCOMPARE(playerctl({"status"}), QString("Playing"));

    // volume 0.2: the dial turns, and the level is what the close saves.
    QCOMPARE(playerctl({"volume", "0.2"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({"volume"}), QString("0.200000"), kStepMs);

    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
    const QByteArray ini = readFile(box.folder() + "/velumo.ini");
    QVERIFY2(ini.contains("[onryo]\nsingl=0.2"), ini.constData());
    m_bus.reset();
}

void MprisE2E::withoutBusThePlayerRunsSilently() {
    PlayerSandbox box;
    QVERIFY(box.isValid());
    const QString errors = box.folder() + "/stderr.txt";
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + box.folder() + "/no-bus");
    QProcess* player = box.startThrough({"sh", "-c", "exec \"$0\" \"$@\" 2>\"" + errors + "\""},
                                        {clip("b.mp4")}, env);
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(isBlue(PlayerSandbox::videoCentre(window)), kStartMs);
    PlayerSandbox::closeWindow(window);
    QVERIFY(player->waitForFinished(kStartMs));
    QCOMPARE(player->exitCode(), 0);
    const QString text = QString::fromUtf8(readFile(errors));
    QVERIFY2(!text.contains("dbus", Qt::CaseInsensitive) &&
                 !text.contains("d-bus", Qt::CaseInsensitive),
             qPrintable(text));
}

QTEST_MAIN(MprisE2E)
#include "tst_e2e_mpris.moc"
