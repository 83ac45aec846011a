#pragma once

// Command numbers of the menu and tool bar, and the control numbers of the forms. Each action
// and control keeps its number, so the menus, the tests and the help page name them alike.
namespace ResourceIds {

inline constexpr int kOpenTake = 57601;
inline constexpr int kSaveTake = 1080;
inline constexpr int kExportAudio = 32790;
inline constexpr int kAppExit = 57665;
inline constexpr int kRecord = 32773;
inline constexpr int kPlay = 32772;
inline constexpr int kStop = 32774;
inline constexpr int kTakePhrase = 32784;
inline constexpr int kAlwaysOnTop = 32771;
inline constexpr int kAllSoundOff = 32782;
inline constexpr int kBankSelect = 32780;
inline constexpr int kSettings = 32776;
inline constexpr int kViewToolBar = 59392;
inline constexpr int kViewStatusBar = 59393;
inline constexpr int kViewPcKeys = 32783;
inline constexpr int kHelp = 57670;
inline constexpr int kAppAbout = 57664;

inline constexpr int kControlProgram = 1001;
inline constexpr int kControlFamily = 1002;
inline constexpr int kControlVolume = 1003;
inline constexpr int kControlPitch = 1005;
inline constexpr int kControlKeyShift = 1006;
inline constexpr int kControlReverb = 1007;
inline constexpr int kControlChorus = 1008;
inline constexpr int kControlPan = 1009;
inline constexpr int kControlPitchCenter = 1010;
inline constexpr int kControlChannel = 1011;

} // namespace ResourceIds
