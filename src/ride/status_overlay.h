// The ride's overlay: the status line at the top (rebuilt twice a second), the free-memory
// line below it (a fresh figure every frame) and the quit prompt on the bottom 20 pixels
// of the screen.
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
    // The status line, then the memory line with a fresh figure.
    void DrawLines();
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
    os::MemoryStatus m_memoryStatus;
};

}  // namespace ride
