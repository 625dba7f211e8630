// Construction and destruction of the engine, the global references to it and to the
// platform objects it owns, and the links that its registered objects keep to it.
#include "engine/cls3dEngine.h"

#include "engine/engine_link.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/gl/system_adapter.h"

cls3dEngine* CurrentEngine = nullptr;
gfx::AdapterSource* Direct3DObject = nullptr;
gfx::Device* Device = nullptr;

cls3dEngine::cls3dEngine() : m_adapterFactory(gfx::gl::CreateSystemAdapterSource), m_links(this, [](cls3dEngine*) {})
{
    CurrentEngine = this;
}

cls3dEngine::~cls3dEngine()
{
    m_links.reset();
    Cleanup();
    if (CurrentEngine == this)
        CurrentEngine = nullptr;
}

EngineLink EngineLink::ToCurrent()
{
    return CurrentEngine ? EngineLink(CurrentEngine->m_links) : EngineLink();
}
