/*
 * Paints the key pictures into one strip by laying filled rectangles over each other, each later
 * fill covering the earlier ones: black outline, white inside, red mark.
 */
#include "display/KeyPictures.h"

namespace {

constexpr int kWhiteWidth = 13;
constexpr int kBlackWidth = 9;
constexpr int kHeight = 48;
constexpr int kBlackHeight = 27;
constexpr int kMarkSize = 7;

void DrawWhiteKey(CSurface& bitmap, int left, bool down) {
    bitmap.Fill(left, 0, kWhiteWidth, kHeight, CSurface::kBlack);
    bitmap.Fill(left + 1, 1, kWhiteWidth - 2, kHeight - 2, CSurface::kWhite);
    if (down) {
        // Three columns stay free on either side of the mark (3 + 7 + 3 = 13).
        bitmap.Fill(left + 3, 38, kMarkSize, kMarkSize, kKeyMarkRed);
    }
}

void DrawBlackKey(CSurface& bitmap, int left, bool down) {
    bitmap.Fill(left, 0, kBlackWidth, kBlackHeight, CSurface::kBlack);
    if (down) {
        bitmap.Fill(left + 1, 18, kMarkSize, kMarkSize, kKeyMarkRed);
    }
}

} // namespace

CSurface MakeKeyboardBitmap() {
    CSurface bitmap(2 * kWhiteWidth + 2 * kBlackWidth, kHeight, CSurface::kWhite);
    DrawWhiteKey(bitmap, 0, false);
    DrawWhiteKey(bitmap, kWhiteWidth, true);
    // Black keys end at row 26, so the rows below them keep the white the surface is made with.
    DrawBlackKey(bitmap, 2 * kWhiteWidth, false);
    DrawBlackKey(bitmap, 2 * kWhiteWidth + kBlackWidth, true);
    return bitmap;
}
