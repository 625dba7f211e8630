#include "ride/status_overlay.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/mdlMain.h"
#include "platform/os/memory_status.h"
#include "ride/guarded_step.h"

namespace ride {

namespace {

constexpr const char* kFontName = "Arial";
constexpr std::int32_t kFontSize = 20;
constexpr float kLight0Height = 3000.0f;
// Shown in the line's last place until the first frame of the ride is over.
constexpr float kFirstFrameFigure = 0.15f;
constexpr double kBytesPerMegabyte = 1048576.0;

std::int32_t CheckedSubtract(std::int32_t a, std::int32_t b)
{
    std::int32_t result = 0;
    if (__builtin_sub_overflow(a, b, &result))
        throw std::overflow_error("screen height");
    return result;
}

}  // namespace

StatusOverlay::StatusOverlay(os::NumberText numberText) : m_numberText(std::move(numberText))
{
    // Room for the longest lines (every figure at its widest, long separators): they are
    // then rewritten in place for the whole ride.
    m_statusLine.reserve(256);
    m_memoryLine.reserve(128);
}

void StatusOverlay::SetUp()
{
    const D3DCOLOR white = MakeColor(255, 255, 255);
    Guarded([&] { m_statusText.SetFont(kFontName, kFontSize, kFalse16, kFalse16, kFalse16); });
    Guarded([&] { m_statusText.SetColor(white); });
    Guarded([&] { m_statusText.SetPosition(0, 0, 900, 20); });
    Guarded([&] { m_memoryText.SetFont(kFontName, kFontSize, kFalse16, kFalse16, kFalse16); });
    Guarded([&] { m_memoryText.SetColor(white); });
    Guarded([&] { m_memoryText.SetPosition(0, 20, 900, 40); });
    Guarded([&] { m_promptText.SetFont(kFontName, kFontSize, kTrue16, kFalse16, kFalse16); });
    Guarded([&] { m_promptText.SetColor(white); });
}

void StatusOverlay::RebuildStatusLine(const StatusFigures& figures)
{
    // Written into the line's own storage, reserved once: a rebuild allocates nothing.
    const os::NumberText& text = m_numberText;
    std::string& line = m_statusLine;
    const double frameRate = double(figures.frameCount) / (double(figures.frameTimeSum) + 0.00001);
    line.clear();
    text.AppendFixed(line, frameRate, 2);
    line += " fps  ";
    text.AppendSingle(line, figures.position.x);
    line += "  ";
    text.AppendSingle(line, figures.position.y);
    line += "  ";
    text.AppendSingle(line, figures.position.z);
    line += " speed ";
    text.AppendFixed(line, double(figures.speed) * 3.6, 1);
    line += " km/h ";
    char viewMode[16];
    const auto written = std::to_chars(viewMode, viewMode + sizeof viewMode, figures.viewMode);
    line.append(viewMode, written.ptr);
    line += ' ';
    text.AppendSingle(line, kLight0Height);
    line += ' ';
    text.AppendSingle(line, figures.firstFrameOver ? 0.0f : kFirstFrameFigure);
}

void StatusOverlay::DrawLines()
{
    Guarded([&] { m_statusText.Render(m_statusLine); });
    Guarded([&] {
        const std::optional<std::int64_t> bytes = m_memoryStatus.AvailablePhysical();
        if (!bytes)
            throw std::runtime_error("no memory status");
        FormatMemoryLine(*bytes);
        m_memoryText.Render(m_memoryLine);
    });
}

void StatusOverlay::FormatMemoryLine(std::int64_t availableBytes)
{
    const double megabytes = double(availableBytes) / kBytesPerMegabyte;
    // The grouped pattern rounds half away from zero, as llround does: the same whole
    // number gives the same text, so the line is only rewritten when that changes.
    const long long shown = std::llround(megabytes);
    if (m_shownMegabytes == shown)
        return;
    m_memoryLine.assign("free memory remaining ");
    m_numberText.AppendGrouped(m_memoryLine, megabytes);
    m_memoryLine += " Mb";
    m_shownMegabytes = shown;
}

void StatusOverlay::DrawPrompt(std::int32_t screenWidth, std::int32_t screenHeight)
{
    Guarded([&] { m_promptText.SetFormat(1, 1); });
    Guarded([&] { m_promptText.SetPosition(0, CheckedSubtract(screenHeight, 20), screenWidth, screenHeight); });
    Guarded([&] { m_promptText.SetColor(MakeColor(255, 255, 255)); });
    Guarded([&] { m_promptText.Render(kQuitPrompt); });
}

}  // namespace ride
