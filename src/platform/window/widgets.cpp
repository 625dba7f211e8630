// The widget layer on Dear ImGui (SDL2 and OpenGL2 backends). One full-window ImGui window
// without decoration or padding carries the controls, so a place is a window pixel. Each
// caption is drawn under a clip rectangle of its control's place: ImGui itself cuts off
// only the texts of text boxes and buttons.
#include "platform/window/widgets.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/window/widget_face.h"

namespace window {
namespace {

// The modal loop draws only while the picture can change: after an event or an arrival,
// while a key or a button is held, and as a text box's caret blinks. Otherwise it sleeps
// until an event, a turn at a time, so that the sockets' arrivals are still taken at once.
constexpr int kFrameTurnMs = 10;      // between the frames that follow one another
constexpr int kIdleTurnMs = 20;       // the longest sleep, and so an arrival's longest wait
constexpr Uint32 kCaretTurnMs = 200;  // between the frames of a blinking caret
// ImGui shows what an input did a frame or two later (a click is a button's on release).
constexpr int kFramesAfterInput = 3;

// Between a text box's or a button's edge and its text.
constexpr int kTextBoxPadding = 3;
// Given to ImGui as the frame padding and to Inset for the recorded text room, so what Controls()
// reports matches what was drawn.
constexpr int kButtonPadding = 4;
// A classic check box is 13 pixels square whatever the font.
constexpr float kCheckBoxSize = 13.0f;
// A frame's title stands this far in from either side of its border.
constexpr int kFrameTitleInset = 8;

// Frame padding that makes a framed control `height` pixels tall.
float PaddingFor(int height)
{
    // Half of what the font leaves free goes above the text and half below: height 21 with a
    // 13-pixel font gives 4. A height below the font size gives 0, and a text box then comes out
    // as tall as the font, not as `height`.
    return std::max(0.0f, (float(height) - ImGui::GetFontSize()) * 0.5f);
}

Place Inset(Place place, int horizontal)
{
    // The left edge moves even when nothing is left: a width of 5 inset by 3 gives a width of 0,
    // never a negative one.
    return {place.left + horizontal, place.top, std::max(0, place.width - 2 * horizontal), place.height};
}

// The part of `place` from `offset` pixels after its left edge on.
Place RightOf(Place place, int offset)
{
    return {place.left + offset, place.top, std::max(0, place.width - offset), place.height};
}

// Clips what is drawn up to ImGui::PopClipRect to a window place.
void ClipTo(Place place)
{
    const ImVec2 origin = ImGui::GetWindowPos();
    const ImVec2 min(origin.x + float(place.left), origin.y + float(place.top));
    // The last argument intersects this with the clip rectangle already in force, so a nested clip
    // can only narrow the outer one.
    ImGui::PushClipRect(min, ImVec2(min.x + float(place.width), min.y + float(place.height)), true);
}

}  // namespace

Form::Form(const std::string& title, int width, int height) : Form(title, width, height, DesktopSansFace()) { }

Form::Form(const std::string& title, int width, int height, const std::optional<gfx::fonts::FaceFile>& face)
    : m_width(width), m_height(height)
{
    if (!m_gl.StartVideo() || !m_gl.Open(title, width, height, 0))
        return;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    if (!m_gl.CreateContext())
        return;
    ImGuiContext* previousImgui = ImGui::GetCurrentContext();
    m_imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    m_faceFamily = BuildWidgetFont(*io.Fonts, face);
    m_font = io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0];
    ImGui::StyleColorsLight();
    // Edged boxes: a white text box or check box alone hardly shows on the light grey.
    ImGui::GetStyle().FrameBorderSize = 1.0f;
    ImGui_ImplSDL2_InitForOpenGL(m_gl.Handle(), m_gl.Context());
    ImGui_ImplOpenGL2_Init();
    ImGui::SetCurrentContext(previousImgui);
    if (previousContext != nullptr)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    RegisterTarget(*this);
}

Form::~Form()
{
    UnregisterTarget(*this);
    if (m_imgui != nullptr) {
        SDL_GL_MakeCurrent(m_gl.Handle(), m_gl.Context());
        ImGui::SetCurrentContext(m_imgui);
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(m_imgui);
        SDL_GL_MakeCurrent(m_gl.Handle(), nullptr);
    }
}

void Form::Show()
{
    if (m_gl.Handle() == nullptr)
        return;
    m_closeRequested = false;
    SDL_ShowWindow(m_gl.Handle());
    SDL_RaiseWindow(m_gl.Handle());
}

void Form::Hide()
{
    if (m_gl.Handle() != nullptr)
        SDL_HideWindow(m_gl.Handle());
}

unsigned int Form::WindowId() const
{
    return m_gl.Handle() == nullptr ? 0 : SDL_GetWindowID(m_gl.Handle());
}

void Form::HandleEvent(const SDL_Event& event)
{
    if (m_imgui == nullptr)
        return;
    // A quit request of the window system closes the form like its close button.
    if ((event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) || event.type == SDL_QUIT)
        m_closeRequested = true;
    // The backend writes the event into the IO of whichever ImGui context is current, so the
    // form's own is swapped in for the call and the former one, possibly none, is put back.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui::SetCurrentContext(previous);
}

bool Form::ReleaseOwed() const
{
    if (m_imgui == nullptr)
        return false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    const ImGuiIO& io = ImGui::GetIO();
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    bool owed = false;
    for (int i = 0; i < 3; ++i)
        owed = owed || (io.MouseDown[i] && (buttons & SDL_BUTTON(Uint32(i + 1))) == 0);
    ImGui::SetCurrentContext(previous);
    return owed;
}

bool Form::LeftReleasedThisFrame() const
{
    if (m_imgui == nullptr)
        return false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    const bool released = ImGui::GetIO().MouseReleased[0];
    ImGui::SetCurrentContext(previous);
    return released;
}

bool Form::HoldsInput() const
{
    if (m_imgui == nullptr)
        return false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    const ImGuiIO& io = ImGui::GetIO();
    const bool held = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool d) { return d; }) ||
                      std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown), [](bool d) { return d; });
    ImGui::SetCurrentContext(previous);
    return held;
}

bool Form::TakesText() const
{
    if (m_imgui == nullptr)
        return false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    const bool takes = ImGui::GetIO().WantTextInput;
    ImGui::SetCurrentContext(previous);
    return takes;
}

int Form::TextWidth(const std::string& text) const
{
    if (m_font == nullptr)
        return 0;
    // Asks the stored font, not ImGui's current one, so a dialog can measure its texts outside
    // BeginDraw and EndDraw. Fractions round up: 40.2 becomes 41, so a place of that width does
    // not cut the text.
    const ImVec2 size =
        m_font->CalcTextSizeA(m_font->FontSize, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
    return int(std::ceil(size.x));
}

// FreeType's descent is negative, so it is subtracted: an ascent of 12 and a descent of -3 make 15
// pixels, even at a font size of 13. Without a font the height is 0.
int Form::LineHeight() const
{
    // Descenders may reach below the font size ImGui spaces lines by.
    return m_font == nullptr ? 0 : int(std::ceil(std::max(m_font->FontSize, m_font->Ascent - m_font->Descent)));
}

void Form::BeginDraw()
{
    m_previousWindow = SDL_GL_GetCurrentWindow();
    m_previousContext = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(m_gl.Handle(), m_gl.Context());
    ImGui::SetCurrentContext(m_imgui);
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(float(m_width), float(m_height)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##form", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    m_origins.assign(1, Origin {0, 0});
    m_controls.clear();
}

void Form::EndDraw(picture::Picture* pixels)
{
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::Render();
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_gl.Handle(), &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    if (pixels != nullptr) {
        // GL's rows go upwards; the picture's first row is the top.
        const std::size_t stride = std::size_t(width) * 4;
        std::vector<std::uint8_t> rows(stride * std::size_t(height));
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        pixels->width = width;
        pixels->height = height;
        pixels->rgba.resize(rows.size());
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels->rgba[std::size_t(y) * stride], &rows[std::size_t(height - 1 - y) * stride], stride);
    }
    SDL_GL_SwapWindow(m_gl.Handle());
    if (m_previousContext != nullptr)
        SDL_GL_MakeCurrent(m_previousWindow, m_previousContext);
}

void Form::DropDraw()
{
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::EndFrame();
    if (m_previousContext != nullptr)
        SDL_GL_MakeCurrent(m_previousWindow, m_previousContext);
}

void Form::PlaceCursor(int left, int top) const
{
    const Origin& origin = m_origins.back();
    ImGui::SetCursorPos(ImVec2(float(origin.left + left), float(origin.top + top)));
}

// A control at 5, 8 in a frame whose origin is 10, 20 lands at 15, 28; the size stays as it is.
Place Form::InWindow(Place place) const
{
    const Origin& origin = m_origins.back();
    return {origin.left + place.left, origin.top + place.top, place.width, place.height};
}

void Form::Record(ControlKind kind, const char* id, const std::string& text, Place place, Place room, int lineTop)
{
    const int top = place.top + lineTop;
    // The line ends where the place does: for a place at top 10 and 20 high, a line starting 8
    // down has 12 pixels left, even if LineHeight() is 15. A line starting below the place gets 0.
    const int height = std::max(0, std::min(LineHeight(), place.top + place.height - top));
    m_controls.push_back(DrawnControl {kind, id, text, place, Place {room.left, top, room.width, height}});
}

void Form::Label(const char* id, const std::string& caption, Place place)
{
    const Place at = InWindow(place);
    // Recorded before the empty check, so a label without a caption still appears in Controls().
    Record(ControlKind::Label, id, caption, at, at, 0);
    if (caption.empty())
        return;
    PlaceCursor(place.left, place.top);
    ClipTo(at);
    ImGui::TextUnformatted(caption.c_str(), caption.c_str() + caption.size());
    ImGui::PopClipRect();
}

bool Form::TextBox(const char* id, std::string& text, Place place)
{
    PlaceCursor(place.left, place.top);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(float(kTextBoxPadding), PaddingFor(place.height)));
    ImGui::SetNextItemWidth(float(place.width));
    // Every text box has the same inner name, so `id` alone tells them apart. Two boxes with one
    // id in the same frame would share ImGui's focus and editing state.
    ImGui::PushID(id);
    const bool changed = ImGui::InputText("##text", &text);
    ImGui::PopID();
    ImGui::PopStyleVar();
    const Place at = InWindow(place);
    // Recorded after InputText, so the entry holds the text with this frame's keystrokes.
    Record(ControlKind::TextBox, id, text, at, Inset(at, kTextBoxPadding), int(PaddingFor(place.height)));
    return changed;
}

bool Form::Button(const char* id, const std::string& caption, Place place, bool enabled)
{
    PlaceCursor(place.left, place.top);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(float(kButtonPadding), PaddingFor(place.height)));
    ImGui::PushID(id);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(caption.c_str(), ImVec2(float(place.width), float(place.height)));
    ImGui::EndDisabled();
    ImGui::PopID();
    ImGui::PopStyleVar();
    const Place at = InWindow(place);
    Record(ControlKind::Button, id, caption, at, Inset(at, kButtonPadding), int(PaddingFor(place.height)));
    return clicked && enabled;
}

bool Form::CheckBox(const char* id, const std::string& caption, bool& checked, Place place)
{
    // ImGui's box is a line high plus the padding on both sides; the caption follows it.
    const float padding = std::max(0.0f, (kCheckBoxSize - ImGui::GetFontSize()) * 0.5f);
    const float box = ImGui::GetFontSize() + 2.0f * padding;
    // With an 11-pixel font the padding is 1 and the box 13, so an inner spacing of 4 starts the
    // caption at 17. A font above 13 pixels gets no padding, and the box grows to the font size.
    const int captionLeft = int(std::ceil(box + ImGui::GetStyle().ItemInnerSpacing.x));
    const Place at = InWindow(place);
    const int boxTop = std::max(0, int((float(place.height) - box) * 0.5f));
    PlaceCursor(place.left, place.top + boxTop);
    ClipTo(at);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding, padding));
    ImGui::PushID(id);
    const bool clicked = ImGui::Checkbox(caption.c_str(), &checked);
    ImGui::PopID();
    ImGui::PopStyleVar();
    ImGui::PopClipRect();
    Record(ControlKind::CheckBox, id, caption, at, RightOf(at, captionLeft), boxTop + int(padding));
    return clicked;
}

bool Form::OptionButton(const char* id, const std::string& caption, bool selected, Place place, CaptionSide side)
{
    const float circle = ImGui::GetFontSize();
    const int top = place.top + std::max(0, int((float(place.height) - circle) * 0.5f));
    const Place at = InWindow(place);
    Place room;
    // Without padding ImGui's radio circle is exactly one font size across, which the centring and
    // the caption's room count on.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushID(id);
    bool clicked = false;
    if (side == CaptionSide::Left) {
        // The caption first, up to the button at the right end of the place.
        const int buttonLeft = std::max(0, place.width - int(std::ceil(circle)));
        // On this side the caption is plain text and takes no clicks; only the circle does. On the
        // right side the caption belongs to the radio button and is clickable too.
        room = {at.left, at.top, buttonLeft, at.height};
        PlaceCursor(place.left, top);
        ClipTo(room);
        ImGui::TextUnformatted(caption.c_str(), caption.c_str() + caption.size());
        ImGui::PopClipRect();
        PlaceCursor(place.left + buttonLeft, top);
        ClipTo(at);
        clicked = ImGui::RadioButton("##option", selected);
        ImGui::PopClipRect();
    } else {
        room = RightOf(at, int(std::ceil(circle + ImGui::GetStyle().ItemInnerSpacing.x)));
        PlaceCursor(place.left, top);
        ClipTo(at);
        clicked = ImGui::RadioButton(caption.c_str(), selected);
        ImGui::PopClipRect();
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
    Record(ControlKind::OptionButton, id, caption, at, room, top - place.top);
    return clicked;
}

void Form::BeginFrame(const char* id, const std::string& title, Place place, bool enabled)
{
    const Origin& origin = m_origins.back();
    const ImVec2 windowPos = ImGui::GetWindowPos();
    const float left = windowPos.x + float(origin.left + place.left);
    const float top = windowPos.y + float(origin.top + place.top);
    const float fontSize = ImGui::GetFontSize();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    // The border runs through the middle of the title line; the title sits on it.
    draw->AddRect(ImVec2(left, top + fontSize * 0.5f),
                  ImVec2(left + float(place.width) - 1.0f, top + float(place.height) - 1.0f), border);
    // The title, cut off where it would reach the border's far corner.
    const Place at = InWindow(place);
    const Place room = Inset(at, kFrameTitleInset);
    const ImVec2 titleSize = ImGui::CalcTextSize(title.c_str());
    const ImVec2 titlePos(left + float(kFrameTitleInset), top);
    // Two pixels wider on each side than the title's room, as the background patch that hides the
    // border behind the title reaches that far past the text.
    ClipTo(Inset(at, kFrameTitleInset - 2));
    draw->AddRectFilled(ImVec2(titlePos.x - 2.0f, top), ImVec2(titlePos.x + titleSize.x + 2.0f, top + titleSize.y),
                        ImGui::GetColorU32(ImGuiCol_WindowBg));
    ImGui::PopClipRect();
    ClipTo(room);
    // The colour is picked by hand because BeginDisabled for this frame comes only after the
    // title.
    draw->AddText(titlePos, ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled), title.c_str());
    ImGui::PopClipRect();
    Record(ControlKind::Frame, id, title, at, room, 0);

    ImGui::PushID(id);
    ImGui::BeginDisabled(!enabled);
    // The new origin is worked out before push_back can move the vector's storage, so the
    // reference `origin` is still valid here. It must not be used after this line.
    m_origins.push_back(Origin {origin.left + place.left, origin.top + place.top});
}

void Form::EndFrame()
{
    // The window's own origin stays, so an EndFrame without a BeginFrame does nothing and leaves
    // ImGui's stacks balanced.
    if (m_origins.size() <= 1)
        return;
    m_origins.pop_back();
    ImGui::EndDisabled();
    ImGui::PopID();
}

namespace {

ModalEnd RunModalFrames(Form& form, const std::function<void()>& draw, const std::function<bool()>& done)
{
    int framesOwed = kFramesAfterInput;  // the first picture
    Uint32 lastFrame = SDL_GetTicks();
    for (;;) {
        if (DoEvents())
            framesOwed = kFramesAfterInput;
        if (form.CloseRequested())
            return ModalEnd::Closed;
        if (done())
            return ModalEnd::Done;
        const bool caretDue = form.TakesText() && SDL_GetTicks() - lastFrame >= kCaretTurnMs;
        if (framesOwed == 0 && !form.HoldsInput() && !caretDue) {
            WaitForEvents(kIdleTurnMs);
            continue;
        }
        form.BeginDraw();
        draw();
        // A frame that ended the form is not shown: the form is hidden next.
        if (done()) {
            form.DropDraw();
            return ModalEnd::Done;
        }
        form.EndDraw();
        lastFrame = SDL_GetTicks();
        framesOwed = std::max(0, framesOwed - 1);
        // A click pressed and released between two frames is one frame from its handler.
        if (!form.ReleaseOwed())
            WaitForEvents(kFrameTurnMs);
    }
}

}  // namespace

ModalEnd ModalLoop(Form& form, const std::function<void()>& draw, const std::function<bool()>& done)
{
    if (!form.IsOpen())
        return ModalEnd::Closed;
    form.Show();
    // The X server's timestamps of the clicks, for the start-up clock that counts from one.
    RecordServerTimes(true);
    const ModalEnd end = RunModalFrames(form, draw, done);
    RecordServerTimes(false);
    return end;
}

}  // namespace window
