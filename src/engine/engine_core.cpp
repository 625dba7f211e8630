// Construction and destruction of the engine, and the global reference to it.
#include "engine/cls3dEngine.h"

cls3dEngine* CurrentEngine = nullptr;

cls3dEngine::cls3dEngine()
{
    CurrentEngine = this;
}

cls3dEngine::~cls3dEngine()
{
    if (CurrentEngine == this)
        CurrentEngine = nullptr;
}
