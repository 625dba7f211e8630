// EngineLink: what an object keeps of the engine it registered with. It gives that engine
// while it lives and none once it is destroyed, whichever engine CurrentEngine names by then.
#pragma once

#include <memory>
#include <utility>

class cls3dEngine;

class EngineLink {
public:
    EngineLink() = default;
    // A link to the engine current now; an empty one when there is none.
    static EngineLink ToCurrent();

    cls3dEngine* Get() const { return m_engine.lock().get(); }

private:
    explicit EngineLink(std::weak_ptr<cls3dEngine> engine) : m_engine(std::move(engine)) { }

    std::weak_ptr<cls3dEngine> m_engine;
};
