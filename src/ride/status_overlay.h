// The ride's overlay: the status line at the top (rebuilt twice a second), the free-memory
// line below it (drawn every frame, its figure taken ten times a second of ride time:
// reading the system's figure costs more than the rest of the frame's overlay) and the
// quit prompt on the bottom 20 pixels of the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gfx/device/d3d_types.h"
#include "platform/os/memory_status.h"
#include "platform/os/number_text.h"
#include "ui/cls2dText.h"

namespace ride {

inline constexpr const char* kQuitPrompt = "Quitter ? Return = YES, ESC = NO";

struct StatusFigures {
    std::int32_t frameCount = 0;
    float frameTimeSum = 0.0f;
    D3DVECTOR position {0.0f, 0.0f, 0.0f};  // rider axes
    float speed = 0.0f;                     // metres per second
    std::int32_t viewMode = 0;
    bool firstFrameOver = false;
};

class StatusOverlay {
public:
    // The separators are taken once, for the whole ride.
    explicit StatusOverlay(os::NumberText numberText);

    // Fonts, colours and places; each call is a guarded step.
    void SetUp();
    void RebuildStatusLine(const StatusFigures& figures);
    // The status line, then the memory line, with a fresh figure when the last one is
    // kMemoryInterval old in ride time (`frameSeconds` more each frame) or was not had.
    void DrawLines(float frameSeconds);
    static constexpr float kMemoryInterval = 0.1f;
    void DrawPrompt(std::int32_t screenWidth, std::int32_t screenHeight);

    const std::string& StatusLine() const { return m_statusLine; }
    const std::string& MemoryLine() const { return m_memoryLine; }

    // "free memory remaining " + megabytes grouped by thousands + " Mb"; no figure below half
    // a megabyte. Rewritten only when the shown figure changes.
    void FormatMemoryLine(std::int64_t availableBytes);

private:
    os::NumberText m_numberText;
    cls2dText m_statusText;
    cls2dText m_memoryText;
    cls2dText m_promptText;
    std::string m_statusLine;
    std::string m_memoryLine;
    std::optional<long long> m_shownMegabytes;
    bool m_memoryKnown = false;  // the last figure asked for was had
    float m_sinceMemoryRead = 0.0f;
    os::MemoryStatus m_memoryStatus;
};

}  // namespace ride
