// cls2dText: font making, the registry passes and drawing of one text object.
#include "ui/cls2dText.h"

#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "platform/gfx/device/device.h"

namespace {

constexpr std::int32_t kNormalWeight = 400;
constexpr std::int32_t kBoldWeight = 700;

}  // namespace

// Registers last, when the fields have their defaults. Made while there is no device, the object
// has no font at all, and RestoreFont cannot supply one: SetFont must be called again.
cls2dText::cls2dText() : m_engine(EngineLink::ToCurrent())
{
    TextFormat = gfx::d3dx::DT_LEFT | gfx::d3dx::DT_TOP;
    TextColour = MakeColor(0, 0, 0);
    SetFont("", 16, kFalse16, kFalse16, kFalse16);
    if (cls3dEngine* engine = m_engine.Get())
        engine->RegisterObject(this, kRegistryText);
}

cls2dText::~cls2dText()
{
    // The drawing font goes before the GDI font it draws from, the same order the member
    // declarations give.
    Cleanup();
    FontHandle.reset();
    if (cls3dEngine* engine = m_engine.Get())
        engine->UnregisterObject(this);
}

void cls2dText::Cleanup()
{
    // FontHandle stays, because RestoreFont rebuilds the drawing font from it after a device
    // reset.
    TextFont.reset();
}

// Without a device nothing is made and the old GDI font stays; a refused GDI font leaves
// none, and then no drawing font either.
void cls2dText::SetFont(std::string_view FontName, std::int32_t Size, Bool16 Bold, Bool16 Italic, Bool16 Underline)
{
    Cleanup();
    if (Device == nullptr)
        return;
    FontHandle.reset();
    FontHandle = gfx::fonts::GdiFont::Create(FontName, Size, IsTrue(Bold) ? kBoldWeight : kNormalWeight, IsTrue(Italic),
                                             IsTrue(Underline));
    if (!FontHandle)
        return;
    TextFont = gfx::d3dx::D3DXFont::Create(*Device, *FontHandle);
}

void cls2dText::RestoreFont()
{
    // Clearing first makes a repeated call harmless, and without a device it leaves no stale
    // drawing font behind.
    Cleanup();
    if (Device == nullptr || !FontHandle)
        return;
    TextFont = gfx::d3dx::D3DXFont::Create(*Device, *FontHandle);
}

void cls2dText::SetPosition(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    TextRect = gfx::d3dx::PixelRect {x1, y1, x2, y2};
}

void cls2dText::SetFormat(std::int32_t FormatH, std::int32_t FormatV)
{
    // Both axes read 0 as the near edge and 1 as the centre; other numbers, negative ones too,
    // mean right or bottom. The flags share no bits, so adding them equals combining them: with
    // the Windows values, 1 and 1 give 1 + 4 = 5.
    const std::uint32_t horizontal = FormatH == 0   ? gfx::d3dx::DT_LEFT
                                     : FormatH == 1 ? gfx::d3dx::DT_CENTER
                                                    : gfx::d3dx::DT_RIGHT;
    const std::uint32_t vertical = FormatV == 0   ? gfx::d3dx::DT_TOP
                                   : FormatV == 1 ? gfx::d3dx::DT_VCENTER
                                                  : gfx::d3dx::DT_BOTTOM;
    TextFormat = horizontal + vertical;
}

void cls2dText::SetColor(D3DCOLOR ColParam)
{
    TextColour = ColParam;
}

void cls2dText::Render(std::string_view Str)
{
    // Text without a font is skipped silently.
    if (!TextFont || Device == nullptr)
        return;
    TextFont->DrawText(*Device, Str, TextRect, TextFormat, TextColour);
}
