#pragma once

#include "view/CSoundFontChange.h"

#include <QObject>
#include <QString>
#include <QTimer>

class CMidiOut;
class CSettings;

/// Watches a change of the built-in synthesizer's SoundFont for the status bar: its progress
/// while it loads, then the font's name or why it was refused.
class CSoundFontStatus : public QObject {
    Q_OBJECT

public:
    CSoundFontStatus(CSettings& settings, CMidiOut& midiOut, QObject* parent = nullptr);

    CSoundFontChange& Change() { return m_change; }

signals:
    void statusChanged(const QString& text);
    /// The setting went back to the SoundFont in use, since the chosen one was refused.
    void settingsChanged();

private:
    void OnPoll();

    CSoundFontChange m_change;
    QTimer m_poll;
};
