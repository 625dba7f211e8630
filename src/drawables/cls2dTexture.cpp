// Texture loading, single-pixel editing, and the store/restore around a device reset.
#include "drawables/cls2dTexture.h"

#include <algorithm>

#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace {

constexpr std::int32_t kSurfaceResource = 1;  // a texture level is a surface

D3DSURFACE_DESC DescribeLevel(const gfx::Texture& texture, std::uint32_t level)
{
    D3DSURFACE_DESC desc;
    desc.Format = texture.Format();
    desc.Type = kSurfaceResource;
    desc.Usage = texture.Usage();
    desc.Pool = texture.Pool();
    desc.Width = texture.Width(level);
    desc.Height = texture.Height(level);
    // Counts whole rows by pitch, including any padding at their ends, because StoreData copies
    // the level as one block.
    desc.Size = texture.Pitch(level) * desc.Height;
    return desc;
}

// A position inside a side of `size` pixels (0 <= value < size, which no NaN is) names the
// pixel that covers it: pixel n covers [n, n + 1).
bool InsideSide(float value, std::uint32_t size)
{
    // Compared in double because a float can't hold every 32-bit size exactly. For a side of 64,
    // 63.9 is inside and 64.0 is not.
    return value >= 0.0f && double(value) < double(size);
}

}  // namespace

cls2dTexture::cls2dTexture() : m_engine(EngineLink::ToCurrent())
{
    // Get gives null when there is no engine to register with; the texture then takes no part in
    // the store and restore.
    if (cls3dEngine* engine = m_engine.Get())
        engine->RegisterObject(this, kRegistryTexture);
}

cls2dTexture::~cls2dTexture()
{
    Cleanup();
    if (cls3dEngine* engine = m_engine.Get())
        engine->UnregisterObject(this);
}

void cls2dTexture::Cleanup()
{
    // Closes an open edit first, as Bits points into the memory of the texture about to go.
    // LevelDesc, MipLevels, ColorKey and SavedLevels are kept on purpose: ReStoreData rebuilds
    // from them after calling this.
    EditEnd();
    // The device must not keep drawing from a texture that is gone.
    if (texture && Device != nullptr && Device->GetTexture(0) == texture.get())
        Device->SetTexture(0, nullptr);
    texture.reset();
}

bool cls2dTexture::ReadLevelDesc()
{
    if (!texture || texture->LevelCount() == 0)
        return false;
    LevelDesc = DescribeLevel(*texture, 0);
    return true;
}

Bool16 cls2dTexture::LoadFromFile(const std::string& File, D3DCOLOR colorKey, std::int32_t nMipLevels,
                                  Bool16 EnableEdit)
{
    // The old texture goes before the new one is read, so a failed load doesn't bring it back. The
    // key and the level count are taken over only on success.
    Cleanup();
    texture = LoadTextureFile(File, colorKey, nMipLevels, EnableEdit);
    if (!ReadLevelDesc())
        return kFalse16;
    ColorKey = colorKey;
    MipLevels = nMipLevels;
    AlphaEdited = kFalse16;
    return kTrue16;
}

Bool16 cls2dTexture::LoadForEdit(std::int32_t x, std::int32_t y)
{
    Cleanup();
    // Negative sizes must be stopped before the casts below, which would turn -1 into 4294967295.
    if (Device == nullptr || x <= 0 || y <= 0)
        return kFalse16;
    // One level in this format is exactly what EditStart asks for.
    texture = Device->CreateTexture(std::uint32_t(x), std::uint32_t(y), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    if (!ReadLevelDesc())
        return kFalse16;
    ColorKey = 0;
    MipLevels = 1;
    AlphaEdited = kFalse16;
    return kTrue16;
}

Bool16 cls2dTexture::EditStart()
{
    // A non-null Bits means an edit is already open, and a second lock is refused. Only level 0
    // can be edited, so a texture loaded with another level count is refused too.
    if (MipLevels != 1 || Bits != nullptr || LevelDesc.Format != D3DFMT_A8R8G8B8 || !texture)
        return kFalse16;
    gfx::LockedRect locked;
    if (!texture->LockRect(0, locked) || locked.pBits == nullptr)
        return kFalse16;
    Pitch = locked.Pitch;
    Bits = static_cast<std::uint8_t*>(locked.pBits);
    return kTrue16;
}

void cls2dTexture::Edit(D3DVECTOR2 Pos, std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b)
{
    if (Bits == nullptr)
        return;
    // Must come before the casts below: converting a negative value or NaN to an unsigned integer
    // is undefined.
    if (!InsideSide(Pos.x, LevelDesc.Width) || !InsideSide(Pos.y, LevelDesc.Height))
        return;
    const auto x = std::size_t(Pos.x), y = std::size_t(Pos.y);
    // Rows are Pitch bytes apart, which may be more than 4 * Width. With a pitch of 256, Pos (2.7,
    // 1.2) is pixel (2, 1) at byte 256 + 8 = 264.
    std::uint8_t* p = Bits + y * std::size_t(Pitch) + 4 * x;
    // Blue, green, red, alpha in memory; a value out of byte range stops the writes there.
    const std::int32_t channels[4] = {b, g, r, a};
    for (int i = 0; i < 4; ++i) {
        if (channels[i] == -1)
            continue;
        // Channels already written stay: with b = 10 and g = 300, blue is changed while green, red
        // and alpha are not.
        if (channels[i] < 0 || channels[i] > 255)
            return;
        if (i == 3)
            AlphaEdited = kTrue16;
        p[i] = std::uint8_t(channels[i]);
    }
}

void cls2dTexture::EditEnd()
{
    if (!texture)
        return;
    texture->UnlockRect(0);  // fails harmlessly when no edit is open
    // Turns Edit into a no-op and lets EditStart lock again.
    Bits = nullptr;
}

void cls2dTexture::StoreData()
{
    if (!texture)
        return;
    const std::uint32_t n = texture->LevelCount();
    // An open edit still holds the lock on level 0, which the loop is about to take itself.
    EditEnd();
    // Drops the earlier copy and leaves each level empty until it is read. If a lock fails, the
    // levels from there on stay empty and ReStoreData copies nothing into them.
    SavedLevels.assign(n, {});
    for (std::uint32_t i = 0; i < n; ++i) {
        const D3DSURFACE_DESC desc = DescribeLevel(*texture, i);
        gfx::LockedRect locked;
        if (!texture->LockRect(i, locked))
            return;
        const auto* bytes = static_cast<const std::uint8_t*>(locked.pBits);
        SavedLevels[i].assign(bytes, bytes + desc.Size);
        texture->UnlockRect(i);
    }
}

void cls2dTexture::ReStoreData()
{
    if (Device == nullptr || MipLevels < 0)
        return;
    // Releases the old texture but not the description and the saved bytes used below.
    Cleanup();
    texture = Device->CreateTexture(LevelDesc.Width, LevelDesc.Height, std::uint32_t(MipLevels), 0, LevelDesc.Format,
                                    D3DPOOL_MANAGED);
    if (!texture)
        return;
    // The new texture may have another number of levels than were saved, so only those present in
    // both are filled.
    const std::uint32_t n = std::min<std::uint32_t>(texture->LevelCount(), std::uint32_t(SavedLevels.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
        const D3DSURFACE_DESC desc = DescribeLevel(*texture, i);
        gfx::LockedRect locked;
        if (!texture->LockRect(i, locked))
            return;
        // The smaller size keeps the copy from reading past the saved bytes or writing past the
        // new level.
        const std::size_t count = std::min<std::size_t>(desc.Size, SavedLevels[i].size());
        std::copy_n(SavedLevels[i].begin(), count, static_cast<std::uint8_t*>(locked.pBits));
        texture->UnlockRect(i);
    }
}
