#pragma once

#include <cstdint>
#include <vector>

/// Raster operations of a block copy, with the values GDI gives them.
enum RasterOp : uint32_t {
    SRCCOPY = 0x00CC0020,
    SRCAND = 0x008800C6,
};

/// A 32-bit RGB image: each pixel 0xffRRGGBB (QImage::Format_RGB32), rows top to bottom with no
/// padding, so a window can wrap the pixels without converting them.
class CSurface {
public:
    CSurface() = default;
    CSurface(int cx, int cy, uint32_t pixel = kWhite);

    /// A COLORREF (0x00BBGGRR) as a pixel of this surface.
    static constexpr uint32_t FromColorRef(uint32_t cr) {
        return 0xff000000u | (cr & 0xffu) << 16 | (cr & 0xff00u) | (cr >> 16 & 0xffu);
    }

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    const uint32_t* Bits() const { return m_pixels.data(); }
    uint32_t Pixel(int x, int y) const { return m_pixels[Index(x, y)]; }
    void SetPixel(int x, int y, uint32_t pixel) { m_pixels[Index(x, y)] = pixel; }

    /// Fills the rectangle, clipped to the surface.
    void Fill(int x, int y, int cx, int cy, uint32_t pixel);
    /// Copies the cx × cy rectangle at (xSrc, ySrc) of source to (x, y), combined by rop;
    /// whatever falls outside either surface is left out.
    void BitBlt(int x, int y, int cx, int cy, const CSurface& source, int xSrc, int ySrc,
                RasterOp rop);
    /// Fills (0, 0, cx, cy) with the COLORREF color inside a one-pixel black frame.
    void FillBackground(int cx, int cy, uint32_t color);

    bool operator==(const CSurface&) const = default;

    static constexpr uint32_t kBlack = 0xff000000u;
    static constexpr uint32_t kWhite = 0xffffffffu;

private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth) +
               static_cast<std::size_t>(x);
    }

    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<uint32_t> m_pixels;
};
