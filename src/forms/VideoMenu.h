#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace velumo {

// One entry of a list in the menu (a subtitle or audio track): its text and
// the id its owner knows it by.
struct MenuChoice {
    QString text;
    int id = 0;
    bool checked = false;
};

// The context menu of the video: 全画面, 字幕, 音声, 速度, 続きから再生 and
// 最初から再生. It is made afresh from the features' state at each opening
// and reports the user's choice as a signal; it changes nothing itself. A
// feature whose part of the state is empty is shown disabled. GUI thread
// only.
class VideoMenu : public QObject {
    Q_OBJECT
public:
    // The speeds offered, in the order shown.
    static const QList<double> kSpeeds;

    struct State {
        bool fullScreen = false;
        // The subtitle tracks and files; none when subtitles cannot be
        // chosen. `subtitlesOff`: none is shown.
        std::optional<QList<MenuChoice>> subtitles;
        bool subtitlesOff = false;
        // The audio tracks; none when they cannot be chosen.
        std::optional<QList<MenuChoice>> audio;
        // The playing speed (1 for normal); none when it cannot be set.
        std::optional<double> speed;
        // Whether files resume where they were left; none when they cannot.
        std::optional<bool> resume;
        // A file plays that can be started again from its beginning.
        bool canRestart = false;
    };

    explicit VideoMenu(QObject* parent = nullptr);

    // Where the state comes from at each opening; none: everything but
    // 全画面 is disabled.
    void setStateSource(std::function<State()> source) { m_source = std::move(source); }

    // A menu showing `state`, owned by the caller, its actions wired to the
    // signals below.
    QMenu* build(const State& state, QWidget* parent = nullptr);
    // Opens the menu at `globalPos` (screen coordinates) without waiting for
    // it; it deletes itself once closed.
    void popup(QWidget* parent, QPoint globalPos);

    // The text of a speed in the menu and beside the time: "×1.5".
    static QString speedText(double speed);

signals:
    void fullScreenToggled();
    void subtitleChosen(int id);
    void subtitlesOffChosen();
    void subtitleFileRequested();
    void audioChosen(int id);
    void speedChosen(double speed);
    void resumeSwitched(bool on);
    void restartRequested();

private:
    std::function<State()> m_source;
};

} // namespace velumo
