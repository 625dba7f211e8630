/*
 * Defines the one shared table; clearing it destroys the textures it owns.
 */
#include "drawables/texture_table.h"

TextureTableEntries TextureTable;

void TextureTableEntries::Clear()
{
    for (std::string& name : Names)
        name.clear();
    for (std::unique_ptr<gfx::Texture>& texture : Textures)
        texture.reset();
}
