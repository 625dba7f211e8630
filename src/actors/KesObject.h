// KesObject: one named piece of the city, a mesh from the data directory placed at a
// position in rider axes (x, y on the ground, z up; the scene has y up) and drawn each frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "drawables/cls3dObject.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/os/bool16.h"

class KesObject {
public:
    KesObject() = default;
    ~KesObject();
    KesObject(const KesObject&) = delete;
    KesObject& operator=(const KesObject&) = delete;

    D3DVECTOR2 LastWallPosProp() const { return {0.0f, 0.0f}; }
    D3DVECTOR PosProp() const { return m_pos; }
    D3DVECTOR DirProp() const { return m_dir; }
    D3DVECTOR POSX() const { return m_pos; }
    const std::string& Name() const { return m_name; }

    // Loads "3d-city/" + sName under the application directory, matching names without
    // regard to case. False when there is no such file or it does not load.
    Bool16 Initialize(const std::string& sName, std::int32_t MopedNr, std::int32_t nIdent);
    // The file Initialize loads for sName under `applicationDirectory`; none when missing.
    static std::optional<std::filesystem::path> MeshFile(const std::filesystem::path& applicationDirectory,
                                                         const std::string& sName);
    // Initialize with sName's file already found and parsed (none: there was no file).
    Bool16 Initialize(const std::string& sName, std::optional<ParsedMeshFile> parsed);
    void Reset();
    void GeneratePos();
    void MOVEobj(float x, float y, float z);
    void ChangeDir(std::int32_t TurnDir);
    void Render();
    // Errors of the mesh's optimisation reach the caller.
    void optimize();

    // The directory that holds "3d-city"; the executable's directory unless a test sets one.
    void UseApplicationDirectory(std::filesystem::path directory) { m_appDirectory = std::move(directory); }
    // None before Initialize.
    cls3dObject* Mesh() { return m_mesh.get(); }

private:
    void PlaceMesh();

    std::unique_ptr<cls3dObject> m_mesh;
    std::string m_name;
    D3DVECTOR m_pos {0.0f, 0.0f, 0.0f};
    D3DVECTOR m_dir {0.0f, 0.0f, 0.0f};
    std::optional<std::filesystem::path> m_appDirectory;
};
