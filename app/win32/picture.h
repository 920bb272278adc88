#pragma once
// JPEG pictures decoded by the system (Windows Imaging Component) into bitmaps drawn at
// their logical size: one picture pixel to one screen pixel at 96 dpi, smoothly stretched
// above it. A density stored in the file plays no part. Needs COM initialised on the
// calling thread.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

namespace infusotto::win32 {

// A 32-bit top-down device-independent bitmap, or no picture at all.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(HBITMAP handle, int width, int height) : m_handle(handle), m_width(width), m_height(height) {}
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap();

    explicit operator bool() const { return m_handle != nullptr; }
    HBITMAP handle() const { return m_handle; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Draws the bitmap with its top-left corner at (x, y) and the size given, cut by the
    // DC's clipping; pixel for pixel at its own size.
    void draw(HDC dc, int x, int y, int width, int height) const;

private:
    HBITMAP m_handle = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// An empty file is no picture; a file the system cannot decode as JPEG gives nothing.
std::optional<Bitmap> decode_jpeg(std::span<const std::uint8_t> file);

}  // namespace infusotto::win32
