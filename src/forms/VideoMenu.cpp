/*
 * Builds the video's context menu afresh from a State value each time it opens. Each list submenu
 * holds checkable actions in a QActionGroup, so only one of them is checked. Their triggered
 * signals pass through lambdas that turn an entry's id into one of VideoMenu's own signals. popup
 * asks the state source for the current state, or uses a default State, and shows the menu without
 * blocking.
 */
#include "forms/VideoMenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QWidget>

#include <cmath>

namespace velumo {

const QList<double> VideoMenu::kSpeeds = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

VideoMenu::VideoMenu(QObject* parent) : QObject(parent) {}

QString VideoMenu::speedText(double speed) {
    // Three significant digits: 1.0 gives "×1", 0.75 gives "×0.75", 1.25 gives "×1.25".
    return QStringLiteral("×") + QString::number(speed, 'g', 3);
}

namespace {

// A submenu of exclusive choices; its actions report through `chosen`.
void addChoices(QMenu* menu, QMenu* sub, const QList<MenuChoice>& choices,
                const std::function<void(int)>& chosen) {
    // Parented to the submenu, so it is deleted with it.
    auto* group = new QActionGroup(sub);
    for (const MenuChoice& choice : choices) {
        QAction* action = sub->addAction(choice.text);
        action->setCheckable(true);
        action->setChecked(choice.checked);
        group->addAction(action);
        // The menu is the context object, so the connection ends when the menu is deleted; the
        // lambda keeps its own copy of `chosen` and the id.
        QObject::connect(action, &QAction::triggered, menu,
                         [chosen, id = choice.id] { chosen(id); });
    }
}

} // namespace

QMenu* VideoMenu::build(const State& state, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("mnuVideo"));

    QAction* full = menu->addAction(QStringLiteral("全画面"));
    full->setCheckable(true);
    full->setChecked(state.fullScreen);
    connect(full, &QAction::triggered, this, &VideoMenu::fullScreenToggled);

    QMenu* subtitles = menu->addMenu(QStringLiteral("字幕"));
    subtitles->setEnabled(state.subtitles.has_value());
    if (state.subtitles) {
        QList<MenuChoice> choices = *state.subtitles;
        // The Off entry goes first under id -1, which the lambda tells apart from track ids.
        constexpr int kOffId = -1;
        choices.prepend({QStringLiteral("オフ"), kOffId, state.subtitlesOff});
        addChoices(menu, subtitles, choices, [this](int id) {
            if (id == kOffId)
                emit subtitlesOffChosen();
            else
                emit subtitleChosen(id);
        });
        subtitles->addSeparator();
        connect(subtitles->addAction(QStringLiteral("ファイルから読み込む…")), &QAction::triggered,
                this, &VideoMenu::subtitleFileRequested);
    }

    QMenu* audio = menu->addMenu(QStringLiteral("音声"));
    // An empty track list disables 音声, while 字幕 stays usable with only its Off entry and file
    // action.
    audio->setEnabled(state.audio.has_value() && !state.audio->isEmpty());
    if (state.audio)
        addChoices(menu, audio, *state.audio, [this](int id) { emit audioChosen(id); });

    QMenu* speed = menu->addMenu(QStringLiteral("速度"));
    speed->setEnabled(state.speed.has_value());
    if (state.speed) {
        QList<MenuChoice> choices;
        // The entry's id is its index in kSpeeds, mapped back to the speed when chosen.
        for (qsizetype i = 0; i < kSpeeds.size(); ++i)
            choices.append({speedText(kSpeeds.at(i)), static_cast<int>(i),
                            std::abs(kSpeeds.at(i) - *state.speed) < 1e-6});
        addChoices(menu, speed, choices,
                   [this](int index) { emit speedChosen(kSpeeds.at(index)); });
    }

    menu->addSeparator();
    QAction* resume = menu->addAction(QStringLiteral("続きから再生"));
    resume->setCheckable(true);
    resume->setEnabled(state.resume.has_value());
    // An unknown resume setting shows unchecked.
    resume->setChecked(state.resume.value_or(false));
    connect(resume, &QAction::triggered, this, &VideoMenu::resumeSwitched);

    QAction* restart = menu->addAction(QStringLiteral("最初から再生"));
    restart->setEnabled(state.canRestart);
    connect(restart, &QAction::triggered, this, &VideoMenu::restartRequested);
    return menu;
}

void VideoMenu::popup(QWidget* parent, QPoint globalPos) {
    // A default State has every optional empty and canRestart false, leaving only 全画面 usable.
    QMenu* menu = build(m_source ? m_source() : State{}, parent);
    // Deletes the menu after it closes, since popup returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

} // namespace velumo
