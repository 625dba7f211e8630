// default.dat and MAPLST.TXT.
#include "citykit/data_files.h"

#include <cstring>

#include "settings/settings_record.h"

namespace citykit {

std::vector<std::uint8_t> DefaultSettingsBytes(float speed)
{
    SettingsRecord record;
    record.ScreenWidth = 1024;
    record.ScreenHeight = 768;
    record.ScreenFormat = 22;  // X8R8G8B8
    record.AntiAliasLevel = 0;
    // Off: software renderers (llvmpipe) take seconds per frame with 16x anisotropic sampling.
    record.Anisotropic = 0;
    record.ShadowMode = 0;
    record.Speed = speed;
    record.ViewMode = 1;
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

std::string FormatMapList(const std::vector<std::string>& names)
{
    std::string text = std::to_string(names.size()) + "\r\n";
    for (const std::string& name : names)
        text += name + "\r\n";
    return text;
}

}  // namespace citykit
