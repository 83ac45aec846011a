#pragma once

#include "display/CBufferedWnd.h"
#include "display/CFontLegendRasterizer.h"
#include "display/CKeyboardModel.h"
#include "display/CKeysDown.h"
#include "display/INoteMarks.h"
#include "display/IPlayedNotes.h"
#include "framework/CKeyboardLayoutWatcher.h"

class INoteSink;

/// The on-screen keyboard: shows the keys that are down and plays keys clicked with the mouse.
/// Owns the key model that the PC keys play through OnPhysicalKey. The notes of a playback and of
/// the MIDI input light keys too.
class CDulcoraWnd : public CBufferedWnd, public IPlayedNotes, public INoteMarks {
    Q_OBJECT

public:
    CDulcoraWnd();

    /// Places the keyboard at (left, top) of parent and sends its notes to view.
    bool CreateKeyboard(QWidget* parent, INoteSink& view, int top, int left);

    void SetOctaves(int n) { m_keys.SetOctaves(n); }
    void SetLeftKey(int row, int index) { m_keys.SetLeftKey(row, index); }
    /// Moves both manuals by octaves (see CKeyboardModel); the caller asks for the repaint.
    bool ShiftOctave(int octaves) { return m_keys.ShiftOctave(octaves); }
    void SetShowPcKeys(bool show) {
        m_keys.SetShowPcKeys(show);
        update();
    }
    /// The legends of the keyboard layout in use; the keyboard follows the X server's by itself.
    void SetLayoutLegends(CLayoutLegends legends) {
        m_keys.SetLayoutLegends(std::move(legends));
        update();
    }
    void SetNoteNames(NoteNameStyle style) {
        m_keys.SetNoteNames(style);
        update();
    }
    void SetSplitKey(std::optional<int> note) {
        m_keys.SetSplitKey(note);
        update();
    }
    /// Marks the key and sends its notes through the map in use; the caller asks for the repaint.
    void OnPhysicalKey(unsigned message, unsigned nVirtKey, unsigned keycode, bool shift) {
        m_keys.OnPhysicalKey(message, nVirtKey, keycode, shift);
    }
    /// Plays the PC keys through `map` from now on, and shows it.
    void SetKeyMap(CKeyMap map) {
        m_keys.SetKeyMap(std::move(map));
        update();
    }
    /// Clears every mark without sending anything, and shows it.
    void ClearMarks() {
        m_keys.ClearMarks();
        update();
    }
    const CKeyboardModel& Keys() const { return m_keys; }
    /// The PC keys held down, which the view tells from their auto-repeats; forgotten wherever
    /// the held keys are let go because their releases will go elsewhere.
    CKeysDown& KeysDown() { return m_keysDown; }
    /// Shows a note of the MIDI input on its key and repaints.
    void MarkNote(int note, bool down) override;

    void OnPlayedNote(int note, bool sounding) override;
    void ClearPlayedNotes() override;
    /// Lets every held key go first: the keys move away from under the pointer.
    void SetZoom(int percent) override;

signals:
    /// The mouse has pressed the key of `note`.
    void notePressed(int note);

protected:
    QSize BaseSize() const override { return {m_keys.WindowWidth(), m_keys.ImageHeight()}; }
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    /// The key-ups and the button release will go elsewhere (another program, a dialog, a
    /// popup): let every held key go now.
    void ReleaseAllKeys();

    CKeyboardModel m_keys;
    CKeysDown m_keysDown;
    CFontLegendRasterizer m_rasterizer;
    CKeyboardLayoutWatcher m_layoutWatcher;
};
