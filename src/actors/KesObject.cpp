// Loading, placing and turning a scene object. Data files are found under the
// application directory, not the current one, so the ride works wherever it is started.
#include "actors/KesObject.h"

#include <cmath>
#include <stdexcept>

#include "engine/mdlMain.h"
#include "platform/gfx/math/d3dx_math.h"
#include "platform/os/app_directory.h"
#include "platform/os/data_files.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kQuarterTurn = kPi / 2.0f;

}  // namespace

KesObject::~KesObject()
{
    if (m_mesh)
        m_mesh->Cleanup();
    m_mesh.reset();
}

Bool16 KesObject::Initialize(const std::string& sName, std::int32_t /*MopedNr*/, std::int32_t /*nIdent*/)
{
    const std::optional<std::filesystem::path> file =
        MeshFile(m_appDirectory ? *m_appDirectory : os::ApplicationDirectory(), sName);
    if (!file) {
        return Initialize(sName, std::nullopt);
    }
    return Initialize(sName, ParsedMeshFile::Read(file->string()));
}

std::optional<std::filesystem::path> KesObject::MeshFile(const std::filesystem::path& applicationDirectory,
                                                         const std::string& sName)
{
    return os::ResolveDataFile(os::FindDataDirectory(applicationDirectory), sName);
}

Bool16 KesObject::Initialize(const std::string& sName, std::optional<ParsedMeshFile> parsed)
{
    m_mesh = std::make_unique<cls3dObject>();
    m_name = sName;
    if (!parsed)
        return kFalse16;
    if (!IsTrue(m_mesh->LoadParsed(std::move(*parsed))))
        return kFalse16;
    m_pos = m_mesh->GetMidPoint();
    m_dir = MakeVector(0.0f, 0.0f, 1.0f);
    Reset();
    return kTrue16;
}

void KesObject::Reset()
{
    GeneratePos();
}

void KesObject::GeneratePos()
{
    PlaceMesh();
}

void KesObject::MOVEobj(float x, float y, float z)
{
    // Absolute: start from the origin rather than from the last placement.
    m_pos = MakeVector(0.0f, 0.0f, 0.0f);
    if (m_mesh)
        m_mesh->Position(m_pos);
    m_pos = gfx::math::Vec3Add(m_pos, MakeVector(x, y, z));
    PlaceMesh();
}

void KesObject::ChangeDir(std::int32_t TurnDir)
{
    const float a = TurnDir == 0 ? kQuarterTurn : -kQuarterTurn;
    if (m_mesh)
        m_mesh->Rotate(MakeVector(0.0f, a, 0.0f), MakeVector(0.0f, 1.0f, 2.0f), MakeVector(0.0f, 0.0f, 0.0f));
    const float c = float(std::cos(double(a)));
    const float s = float(std::sin(double(a)));
    const float oldX = m_dir.x;
    const float oldY = m_dir.y;
    m_dir.x = c * oldX - s * oldY;
    m_dir.y = c * oldY + s * oldX;
}

void KesObject::Render()
{
    if (m_mesh)
        m_mesh->Render();
}

void KesObject::optimize()
{
    if (!m_mesh)
        throw std::logic_error("optimize before Initialize");
    m_mesh->optimize();
}

void KesObject::PlaceMesh()
{
    // Rider axes have z up; the scene has y up.
    if (m_mesh)
        m_mesh->Position(MakeVector(m_pos.x, m_pos.z, m_pos.y));
}
