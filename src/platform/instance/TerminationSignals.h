#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace velumo {

// SIGTERM, SIGHUP and SIGINT delivered into the event loop. The handler only
// writes the signal's number into a pipe (async-signal-safe); the read end
// is watched on the GUI thread, which emits received(). One instance per
// process; destroying it restores the default actions.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up; the signals then
    // keep their default actions.
    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void drain();

    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velumo
