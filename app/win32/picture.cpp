/*
 * Decodes a JPEG held in memory into a GDI bitmap through WIC, and paints it. The bytes pass
 * through a stream, a decoder, the first frame and a format converter into a DIB section, which a
 * Bitmap then owns and deletes. Empty input gives a Bitmap without a handle, which draws nothing,
 * while nullopt means the decoding failed. COM has to be initialised on the calling thread.
 */
#include "app/win32/picture.h"

#include <wincodec.h>

#include <limits>
#include <utility>

namespace infusotto::win32 {

namespace {

// Owns one reference to a COM interface.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (m_ptr != nullptr) m_ptr->Release();
    }
    // Meant for a reference that is still empty: a pointer already held would be overwritten
    // without its Release.
    T** out() { return &m_ptr; }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }

private:
    T* m_ptr = nullptr;
};

}  // namespace

// The source keeps its size but loses its handle, so drawing or destroying it does nothing.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_width(other.m_width), m_height(other.m_height) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    // Without this check, assigning a bitmap to itself would delete the handle and then keep it.
    if (this != &other) {
        if (m_handle != nullptr) DeleteObject(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_width = other.m_width;
        m_height = other.m_height;
    }
    return *this;
}

Bitmap::~Bitmap() {
    if (m_handle != nullptr) DeleteObject(m_handle);
}

void Bitmap::draw(HDC dc, int x, int y, int width, int height) const {
    if (m_handle == nullptr) return;
    HDC source = CreateCompatibleDC(dc);
    if (source == nullptr) return;
    // The previous object is selected back before the context is deleted, because a bitmap still
    // selected into a context can't be deleted by its owner.
    HGDIOBJ previous = SelectObject(source, m_handle);
    if (width == m_width && height == m_height) {
        BitBlt(dc, x, y, m_width, m_height, source, 0, 0, SRCCOPY);
    } else {
        // HALFTONE averages the source pixels each screen pixel covers; it needs the brush
        // origin set after it is chosen.
        const int previous_mode = SetStretchBltMode(dc, HALFTONE);
        POINT previous_origin{};
        SetBrushOrgEx(dc, 0, 0, &previous_origin);
        StretchBlt(dc, x, y, width, height, source, 0, 0, m_width, m_height, SRCCOPY);
        SetBrushOrgEx(dc, previous_origin.x, previous_origin.y, nullptr);
        if (previous_mode != 0) SetStretchBltMode(dc, previous_mode);
    }
    SelectObject(source, previous);
    DeleteDC(source);
}

std::optional<Bitmap> decode_jpeg(std::span<const std::uint8_t> file) {
    if (file.empty()) return Bitmap();
    if (file.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;

    ComRef<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()))))
        return std::nullopt;
    // The stream refers to the caller's bytes without copying them, so they have to stay in place
    // until CopyPixels has run.
    ComRef<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.out()))) return std::nullopt;
    // The stream only reads from the buffer.
    if (FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()))))
        return std::nullopt;
    ComRef<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.out())))
        return std::nullopt;
    GUID container{};
    // WIC chooses the decoder by content, so another image format would get this far; only JPEG is
    // let through.
    if (FAILED(decoder->GetContainerFormat(&container)) || container != GUID_ContainerFormatJpeg) return std::nullopt;
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.out()))) return std::nullopt;
    ComRef<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.out()))) return std::nullopt;
    // Whatever pixel format the frame has, four bytes per pixel come out, matching the 32-bit DIB
    // below.
    if (FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    UINT width = 0, height = 0;
    // The limit of 16384 a side keeps the size arithmetic in range: 16384 * 4 * 16384 is 2^30
    // bytes, which fits a UINT.
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 0x4000 || height > 0x4000)
        return std::nullopt;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC copies rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (handle == nullptr) return std::nullopt;
    // Takes ownership before the copy, so a failing CopyPixels still frees the handle on return.
    Bitmap bitmap(handle, static_cast<int>(width), static_cast<int>(height));
    // Rows of four-byte pixels already end on the four-byte boundary a DIB requires, so no padding
    // is added: 5 pixels make 20 bytes.
    const UINT stride = width * 4;
    GdiFlush();  // before the bits are written directly
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) return std::nullopt;
    return bitmap;
}

}  // namespace infusotto::win32
