// A small widget layer for dialogs: a Form is an SDL window with its own GL context and
// Dear ImGui context; between BeginDraw and EndDraw it draws labels, text boxes, buttons,
// check boxes, option buttons and frames at pixel places. It knows no dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window/events.h"

struct SDL_Window;
struct ImGuiContext;

namespace window {

// Left, top, width and height in pixels; inside a frame, relative to the frame.
struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class CaptionSide {
    Left,
    Right
};

class Form final : public EventTarget {
public:
    // Made hidden; IsOpen() says whether the window system gave us one.
    Form(const std::string& title, int width, int height);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    bool IsOpen() const { return m_imgui != nullptr; }
    SDL_Window* Handle() const { return m_window; }
    void Show();
    void Hide();
    // The user asked the window to close (its close button, Alt+F4).
    bool CloseRequested() const { return m_closeRequested; }

    unsigned int WindowId() const override;
    void HandleEvent(const SDL_Event& event) override;

    // One frame of the form; the calls between draw and report user actions of this frame.
    void BeginDraw();
    void EndDraw();

    void Label(const std::string& caption, Place place);
    // True when a keystroke changed the text.
    bool TextBox(const char* id, std::string& text, Place place);
    // True when clicked; a disabled button is greyed and never clicked.
    bool Button(const char* id, const std::string& caption, Place place, bool enabled = true);
    // True when clicked; `checked` is then already toggled.
    bool CheckBox(const char* id, const std::string& caption, bool& checked, Place place);
    // True when clicked.
    bool OptionButton(const char* id, const std::string& caption, bool selected, Place place, CaptionSide side);
    // A titled border; controls up to EndFrame are placed relative to it, and disabled with it.
    void BeginFrame(const char* id, const std::string& title, Place place, bool enabled);
    void EndFrame();

private:
    struct Origin {
        int left;
        int top;
    };

    // Moves the cursor to a place given relative to the innermost frame.
    void PlaceCursor(int left, int top) const;

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    ImGuiContext* m_imgui = nullptr;
    SDL_Window* m_previousWindow = nullptr;
    void* m_previousContext = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_closeRequested = false;
    bool m_videoStarted = false;
    std::vector<Origin> m_origins;
};

enum class ModalEnd {
    Done,
    Closed
};

// Shows the form and runs the window events and one frame of `draw` per turn, until
// `done` says so or the user closes the window. A form that could not be made ends at once.
ModalEnd ModalLoop(Form& form, const std::function<void()>& draw, const std::function<bool()>& done);

}  // namespace window
