// One texture for the drawables: an image file, or an empty 32-bit texture whose pixels
// are written one by one between EditStart and EditEnd. Its pixels are saved and rebuilt
// by the engine's registry around a device reset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_link.h"
#include "engine/registered_object.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/resources.h"
#include "platform/os/bool16.h"

class cls3dEngine;

// The description of one texture level.
struct D3DSURFACE_DESC {
    std::int32_t Format = 0;
    std::int32_t Type = 0;
    std::uint32_t Usage = 0;
    std::uint32_t Pool = 0;
    std::uint32_t Size = 0;  // bytes of the level: pitch × height
    std::int32_t MultiSampleType = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

class cls2dTexture final : public RegisteredObject {
public:
    // Registers with the current engine; one destroyed before this object is left alone.
    cls2dTexture();
    ~cls2dTexture() override;
    cls2dTexture(const cls2dTexture&) = delete;
    cls2dTexture& operator=(const cls2dTexture&) = delete;

    void Cleanup() override;
    Bool16 LoadFromFile(const std::string& File, D3DCOLOR ColorKey, std::int32_t nMipLevels, Bool16 EnableEdit);
    Bool16 LoadForEdit(std::int32_t x, std::int32_t y);
    Bool16 EditStart();
    // -1 leaves a channel as it is; the pixel is the one nearest to Pos.
    void Edit(D3DVECTOR2 Pos, std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b);
    void EditEnd();
    void StoreData() override;
    void ReStoreData() override;

    D3DCOLOR GetColorKey() const { return ColorKey; }
    gfx::Texture* GetTexture() const { return texture.get(); }
    Bool16 HasEditedAlpha() const { return AlphaEdited; }

private:
    bool ReadLevelDesc();

    D3DCOLOR ColorKey = 0;
    Bool16 AlphaEdited = kFalse16;
    std::int32_t MipLevels = 0;
    std::int32_t Pitch = 0;
    std::uint8_t* Bits = nullptr;
    D3DSURFACE_DESC LevelDesc;
    std::unique_ptr<gfx::Texture> texture;
    std::vector<std::vector<std::uint8_t>> SavedLevels;

    EngineLink m_engine;  // the engine this object registered with
};
