#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class CMidiIn;
class CMidiInputPath;

/// Carries the MIDI input to the user-interface thread: takes what the port received as soon as
/// its wake descriptor turns readable (also inside the sequencer's loops, which pump events),
/// notices a lost port, and opens the chosen port again once the systems tell that it came.
class CMidiInputPump : public QObject {
    Q_OBJECT

public:
    /// `wakeDescriptor` -1 leaves the reading to the periodic check and to OnWake.
    CMidiInputPump(CMidiIn& midiIn, CMidiInputPath& path, int wakeDescriptor,
                   QObject* parent = nullptr);

    /// Opens the port `name` ("" for none) and keeps trying while it is missing.
    bool Open(const std::string& name);
    /// Closes the port for good: its held notes end.
    void Close();
    /// Plays everything the port has received, then looks whether it is still there; while the
    /// chosen port is missing, whether it came.
    void OnWake();
    /// Takes what the port received without asking whether it is still there.
    void Drain();
    /// The ports there are now.
    std::vector<std::string> ListDevices();
    /// The port chosen last, open or not; "" for none.
    const std::string& WantedName() const { return m_wanted; }
    bool IsOpen() const;
    /// "" while the chosen port is open or none is chosen; else why it is not, that the open
    /// port lost messages, or for a few seconds that a lost port is connected again.
    const QString& StatusText() const { return m_strStatus; }

signals:
    void statusChanged(const QString& text);

private:
    void Reopen();
    QString ReturnText() const;
    void SetStatus(const QString& text);

    CMidiIn& m_midiIn;
    CMidiInputPath& m_path;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    int m_wakeDescriptor;
    QTimer m_check;
    QTimer m_returnNotice;
    std::string m_wanted;
    bool m_bListedButShut = false;
    // The chosen port was open and went: its return is told.
    bool m_bLost = false;
    QString m_strStatus;
};
