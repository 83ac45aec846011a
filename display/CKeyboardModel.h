#pragma once

#include "display/CKeyMap.h"
#include "display/CLayoutLegends.h"
#include "display/COffscreenDC.h"
#include "display/CSurface.h"
#include "display/NoteNames.h"

#include <array>
#include <bitset>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class ILegendRasterizer;
class INoteSink;

/// The on-screen keyboard's keys: their states and notes, the PC-key and mouse input that plays
/// them, and the picture that shows them.
class CKeyboardModel {
public:
    /// Kinds of a key; kNone only for "no key held by the mouse".
    enum KeyKind : int { kNone = 0, kWhite = 1, kBlack = 2 };
    /// State of a black slot that holds no key.
    static constexpr int kNoKey = 9;

    /// Three octaves, manuals at white slots 7 and 18, no receiver of notes.
    CKeyboardModel();

    /// Receiver of every note-on and note-off; null sends nothing.
    void SetView(INoteSink* pView) { m_pView = pView; }

    /// Rebuilds both state arrays for n octaves (1 to 6), every key up; other n change nothing.
    void SetOctaves(int n);
    /// Sets the first white slot of manual row 0 (lower) or 1 (upper), unchecked.
    void SetLeftKey(int row, int index);
    /// Moves both manuals by `octaves` octaves (seven white slots each) on top of their first
    /// keys, unless either first key would leave the keyboard's white slots; with a map of its
    /// own, moves every binding by 12 notes each, unless a bound note would leave 0 to 127.
    /// Returns whether the shift changed. Keys already down keep the notes they play.
    bool ShiftOctave(int octaves);
    /// Plays the PC keys through `map` from now on. The octave shift stays where the new map
    /// allows it and goes back to 0 where not; keys already down end what they played.
    void SetKeyMap(CKeyMap map);
    const CKeyMap& KeyMap() const { return m_keyMap; }
    /// The two manuals at their bases, without the octave shift, as a map of its own named
    /// `name`: every PC key that plays a key of the keyboard, bound to that key's note.
    CKeyMap ManualsAsMap(const std::string& name) const;
    /// Note of a slot: white slot 0 is 24, a black slot one below the white slot of its index.
    int NoteFromKey(int index, int kind) const;
    /// A key-down or key-up of a virtual-key code: marks its slot and sends its note. Unmapped
    /// codes, silent black slots and slots outside the keyboard do nothing. A key-up releases
    /// the slot that its key-down played, whatever the bases are by then.
    void OnPcKey(unsigned message, unsigned nVirtKey);
    /// A key-down or key-up of a physical key, by its virtual-key code and its XKB keycode, with
    /// Shift held or not. The standard map plays it through OnPcKey; another map plays the notes
    /// of its binding, marks the keys of those on the keyboard, and ends them at the key-up,
    /// whatever the map, the shift or Shift are by then.
    void OnPhysicalKey(unsigned message, unsigned nVirtKey, unsigned keycode, bool shift);

    /// A left-button press at (x, y): holds the key under it and plays it. A key still held by the
    /// mouse is released first.
    void OnLButtonDown(int x, int y);
    /// The release of the left button, wherever it is: releases the key the press took.
    void OnLButtonUp();
    /// Releases every key held by a PC key or the mouse, one note-off each with the note it
    /// played; for when the key-ups and the button release can no longer arrive. The receiver
    /// is told afterwards.
    void ReleaseAllKeys();
    /// Clears every mark and forgets the held keys without sending anything: the notes have
    /// been silenced by other means.
    void ClearMarks();
    /// The velocity of a click at height y on a key of `kind`: 20 at the key's top row, 127 at
    /// its bottom row, linear between and rounded; rows beyond give the nearer end.
    int TouchVelocity(int y, int kind) const;
    /// Shows the key of `note` (0 to 127) down or up for the MIDI input, without sending
    /// anything and apart from the keys held, so that neither undoes the other.
    void MarkNote(int note, bool down);

    /// Marks the key of `note` (0 to 127) as sounding from a playback, or clears its mark; the
    /// picture shows a marked key down, like one that is held.
    void MarkPlayedNote(int note, bool sounding);
    void ClearPlayedNotes() { m_playedNotes.reset(); }
    bool IsPlayedNoteMarked(int note) const;
    /// True when a playback, the MIDI input or a key of a map of its own shows the key of
    /// `note` down.
    bool IsNoteLit(int note) const;

    /// Draws on every key that a PC key plays the legend of that key, in Compose.
    void SetShowPcKeys(bool show) { m_bShowPcKeys = show; }
    /// The legends of the keyboard layout in use.
    void SetLayoutLegends(CLayoutLegends legends) { m_legends = std::move(legends); }
    /// Draws the legends that have no glyph of our own; without it they are left out.
    void SetLegendRasterizer(ILegendRasterizer* rasterizer) { m_pRasterizer = rasterizer; }
    /// Names every key by its own note, shift left out, in Compose.
    void SetNoteNames(NoteNameStyle style) { m_noteNames = style; }
    /// Marks the key of `note` (0 to 127) in Compose with a blue bar along its foot, as the
    /// first key of a split's upper part; none without a note or off the keyboard.
    void SetSplitKey(std::optional<int> note) { m_splitKey = note; }
    std::optional<int> GetSplitKey() const { return m_splitKey; }
    /// The composed picture of all keys in their current states, with the PC keys' legends
    /// when they are shown.
    CSurface Compose();

    /// The PC key that a slot shows: its virtual-key code (0 for none) and whether it plays
    /// the slot with Shift.
    struct SlotKey {
        unsigned vk = 0;
        bool shift = false;
    };
    /// Draws on each slot the legend of the key it shows, with the Shift mark for a Shift key.
    void DrawSlotLegends(CSurface& buffer, const std::vector<SlotKey>& white,
                         const std::vector<SlotKey>& black) const;

    int GetOctaves() const { return m_nOctaves; }
    int GetLeftKey(int row) const { return m_nLeftKey[static_cast<std::size_t>(row)]; }
    int GetOctaveShift() const { return m_nOctaveShift; }
    bool GetShowPcKeys() const { return m_bShowPcKeys; }
    const CLayoutLegends& GetLayoutLegends() const { return m_legends; }
    NoteNameStyle GetNoteNames() const { return m_noteNames; }
    const std::vector<int>& WhiteKeys() const { return m_pWhiteKeys; }
    const std::vector<int>& BlackKeys() const { return m_pBlackKeys; }
    int GetMouseKey() const { return m_nMouseKey; }
    int GetMouseKind() const { return m_nMouseKind; }
    int ImageWidth() const { return (m_nWhiteWidth - 1) * 7 * m_nOctaves + 1; }
    int ImageHeight() const { return m_nWhiteHeight; }
    /// The window is 6 pixels wider than its picture; the extra columns hold no key.
    int WindowWidth() const { return (7 * m_nWhiteWidth - 6) * m_nOctaves + 1; }

private:
    struct HeldKey {
        int slot;
        int kind;
    };

    /// The first white slot of manual 0 or 1, shift included.
    long long FirstSlot(int manual) const;
    /// The state of a slot, or null when the slot lies outside the arrays.
    int* State(long long slot, int kind);
    bool HoldsKey(long long slot, int kind) const;
    /// Whether the octave shift `shift` keeps every key of the map in use on the keyboard, or
    /// every note of a map of its own in 0 to 127.
    bool ShiftFits(long long shift) const;
    void OnMappedKey(unsigned message, unsigned keycode, bool shift);
    void ReleaseMappedKey(unsigned keycode);
    void DrawPcKeyLegends(CSurface& buffer) const;
    /// Draws one legend centred on a key whose picture starts at column left, its top at row
    /// top; returns the rows it takes, 0 for a legend it cannot draw.
    int DrawLegend(CSurface& buffer, int left, int keyWidth, int top, std::string_view text,
                   uint32_t ink) const;
    void DrawNoteNames(CSurface& buffer) const;
    void DrawSplitMark(CSurface& buffer) const;
    /// The top rows of the legends: lower when the keys of the kind show names above them.
    int WhiteLegendTop() const;
    int BlackLegendTop() const;
    void Release(const HeldKey& key);
    void SendNote(bool on, int slot, int kind, std::optional<int> touchVelocity = std::nullopt);

    INoteSink* m_pView = nullptr;
    int m_nOctaves = 1;
    COffscreenDC m_keySprite;
    int m_nWhiteWidth = 13;
    int m_nWhiteHeight = 48;
    int m_nBlackWidth = 9;
    int m_nBlackHeight = 27;
    int m_nBlackLeft = 8;
    std::vector<int> m_pWhiteKeys;
    std::vector<int> m_pBlackKeys;
    int m_nMouseKey = 0;
    int m_nMouseKind = kNone;
    std::array<int, 2> m_nLeftKey = {7, 18};
    int m_nOctaveShift = 0;
    bool m_bShowPcKeys = false;
    CLayoutLegends m_legends;
    ILegendRasterizer* m_pRasterizer = nullptr;
    NoteNameStyle m_noteNames = NoteNameStyle::kNone;
    std::optional<int> m_splitKey;
    /// The slot each PC key now down has played, by virtual-key code.
    std::map<unsigned, HeldKey> m_pcKeysDown;
    /// Notes that a playback sounds, apart from the keys held, so that neither undoes the other.
    std::bitset<128> m_playedNotes;
    /// Notes that the MIDI input holds, kept apart in the same way.
    std::bitset<128> m_inputNotes;
    CKeyMap m_keyMap;
    /// The notes each key now down has played through a map of its own, by XKB keycode.
    std::map<unsigned, std::vector<int>> m_mappedKeysDown;
    /// How many keys down play each note through a map of its own: a note stays marked until
    /// the last of them comes up.
    std::array<int, 128> m_mappedNotes{};
};
