// The widget layer on Dear ImGui (SDL2 and OpenGL2 backends). One full-window ImGui window
// without decoration or padding carries the controls, so a place is a window pixel.
#include "platform/window/widgets.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

namespace window {
namespace {

constexpr Uint32 kModalTurnMs = 10;  // the modal loop idles this long between frames

// Frame padding that makes a framed control `height` pixels tall.
float PaddingFor(int height)
{
    return std::max(0.0f, (float(height) - ImGui::GetFontSize()) * 0.5f);
}

}  // namespace

Form::Form(const std::string& title, int width, int height) : m_width(width), m_height(height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return;
    m_videoStarted = true;
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (m_window == nullptr)
        return;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    m_context = SDL_GL_CreateContext(m_window);
    if (m_context == nullptr)
        return;
    ImGuiContext* previousImgui = ImGui::GetCurrentContext();
    m_imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui_ImplSDL2_InitForOpenGL(m_window, m_context);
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
        SDL_GL_MakeCurrent(m_window, m_context);
        ImGui::SetCurrentContext(m_imgui);
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(m_imgui);
        SDL_GL_MakeCurrent(m_window, nullptr);
    }
    if (m_context != nullptr)
        SDL_GL_DeleteContext(m_context);
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    if (m_videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Form::Show()
{
    if (m_window == nullptr)
        return;
    m_closeRequested = false;
    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
}

void Form::Hide()
{
    if (m_window != nullptr)
        SDL_HideWindow(m_window);
}

unsigned int Form::WindowId() const
{
    return m_window == nullptr ? 0 : SDL_GetWindowID(m_window);
}

void Form::HandleEvent(const SDL_Event& event)
{
    if (m_imgui == nullptr)
        return;
    // A quit request of the window system closes the form like its close button.
    if ((event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) || event.type == SDL_QUIT)
        m_closeRequested = true;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui::SetCurrentContext(previous);
}

void Form::BeginDraw()
{
    m_previousWindow = SDL_GL_GetCurrentWindow();
    m_previousContext = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(m_window, m_context);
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
}

void Form::EndDraw()
{
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::Render();
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(m_window);
    if (m_previousContext != nullptr)
        SDL_GL_MakeCurrent(m_previousWindow, m_previousContext);
}

void Form::PlaceCursor(int left, int top) const
{
    const Origin& origin = m_origins.back();
    ImGui::SetCursorPos(ImVec2(float(origin.left + left), float(origin.top + top)));
}

void Form::Label(const std::string& caption, Place place)
{
    if (caption.empty())
        return;
    PlaceCursor(place.left, place.top);
    ImGui::TextUnformatted(caption.c_str());
}

bool Form::TextBox(const char* id, std::string& text, Place place)
{
    PlaceCursor(place.left, place.top);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3.0f, PaddingFor(place.height)));
    ImGui::SetNextItemWidth(float(place.width));
    ImGui::PushID(id);
    const bool changed = ImGui::InputText("##text", &text);
    ImGui::PopID();
    ImGui::PopStyleVar();
    return changed;
}

bool Form::Button(const char* id, const std::string& caption, Place place, bool enabled)
{
    PlaceCursor(place.left, place.top);
    ImGui::PushID(id);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(caption.c_str(), ImVec2(float(place.width), float(place.height)));
    ImGui::EndDisabled();
    ImGui::PopID();
    return clicked && enabled;
}

bool Form::CheckBox(const char* id, const std::string& caption, bool& checked, Place place)
{
    const float padding = 2.0f;
    const float box = ImGui::GetFontSize() + 2.0f * padding;
    PlaceCursor(place.left, place.top + std::max(0, int((float(place.height) - box) * 0.5f)));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding, padding));
    ImGui::PushID(id);
    const bool clicked = ImGui::Checkbox(caption.c_str(), &checked);
    ImGui::PopID();
    ImGui::PopStyleVar();
    return clicked;
}

bool Form::OptionButton(const char* id, const std::string& caption, bool selected, Place place, CaptionSide side)
{
    const float circle = ImGui::GetFontSize();
    const int top = place.top + std::max(0, int((float(place.height) - circle) * 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushID(id);
    bool clicked = false;
    if (side == CaptionSide::Left) {
        // The caption first, the button at the right end of the place.
        PlaceCursor(place.left, top);
        ImGui::TextUnformatted(caption.c_str());
        PlaceCursor(place.left + std::max(0, place.width - int(circle)), top);
        clicked = ImGui::RadioButton("##option", selected);
    } else {
        PlaceCursor(place.left, top);
        clicked = ImGui::RadioButton(caption.c_str(), selected);
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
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
    const ImVec2 titleSize = ImGui::CalcTextSize(title.c_str());
    const ImVec2 titlePos(left + 8.0f, top);
    draw->AddRectFilled(ImVec2(titlePos.x - 2.0f, top), ImVec2(titlePos.x + titleSize.x + 2.0f, top + titleSize.y),
                        ImGui::GetColorU32(ImGuiCol_WindowBg));
    draw->AddText(titlePos, ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled), title.c_str());

    ImGui::PushID(id);
    ImGui::BeginDisabled(!enabled);
    m_origins.push_back(Origin {origin.left + place.left, origin.top + place.top});
}

void Form::EndFrame()
{
    if (m_origins.size() <= 1)
        return;
    m_origins.pop_back();
    ImGui::EndDisabled();
    ImGui::PopID();
}

ModalEnd ModalLoop(Form& form, const std::function<void()>& draw, const std::function<bool()>& done)
{
    if (!form.IsOpen())
        return ModalEnd::Closed;
    form.Show();
    for (;;) {
        DoEvents();
        if (form.CloseRequested())
            return ModalEnd::Closed;
        if (done())
            return ModalEnd::Done;
        form.BeginDraw();
        draw();
        form.EndDraw();
        if (done())
            return ModalEnd::Done;
        SDL_Delay(kModalTurnMs);
    }
}

}  // namespace window
