#pragma once

// Key messages and virtual-key codes with their Windows values: the PC keyboard is described
// by the keys of the Japanese layout, whatever layout the system uses.

inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;

inline constexpr unsigned VK_LEFT = 0x25;
inline constexpr unsigned VK_RIGHT = 0x27;

inline constexpr unsigned VK_F1 = 0x70;
inline constexpr unsigned VK_F5 = 0x74;
inline constexpr unsigned VK_F6 = 0x75;
inline constexpr unsigned VK_F7 = 0x76;

inline constexpr unsigned VK_OEM_1 = 0xBA;      // JIS ":"
inline constexpr unsigned VK_OEM_PLUS = 0xBB;   // JIS ";"
inline constexpr unsigned VK_OEM_COMMA = 0xBC;  // ","
inline constexpr unsigned VK_OEM_MINUS = 0xBD;  // "-"
inline constexpr unsigned VK_OEM_PERIOD = 0xBE; // "."
inline constexpr unsigned VK_OEM_2 = 0xBF;      // "/"
inline constexpr unsigned VK_OEM_3 = 0xC0;      // JIS "@"
inline constexpr unsigned VK_OEM_4 = 0xDB;      // JIS "["
inline constexpr unsigned VK_OEM_5 = 0xDC;      // JIS yen sign
inline constexpr unsigned VK_OEM_6 = 0xDD;      // JIS "]"
inline constexpr unsigned VK_OEM_7 = 0xDE;      // JIS "^"
inline constexpr unsigned VK_OEM_102 = 0xE2;    // JIS "\" (ro)
