// Construction and destruction of the engine, and the global references to it and to
// the platform objects it owns.
#include "engine/cls3dEngine.h"

#include "platform/gfx/device/device.h"
#include "platform/gfx/gl/system_adapter.h"

cls3dEngine* CurrentEngine = nullptr;
gfx::AdapterSource* Direct3DObject = nullptr;
gfx::Device* Device = nullptr;

cls3dEngine::cls3dEngine() : m_adapterFactory(gfx::gl::CreateSystemAdapterSource)
{
    CurrentEngine = this;
}

cls3dEngine::~cls3dEngine()
{
    Cleanup();
    if (CurrentEngine == this)
        CurrentEngine = nullptr;
}
