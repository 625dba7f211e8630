// A small widget layer for dialogs: a Form is an SDL window with its own GL context and
// Dear ImGui context; between BeginDraw and EndDraw it draws labels, text boxes, buttons,
// check boxes, option buttons and frames at pixel places, in the desktop's sans face
// (widget_face.h). Every caption and text stays inside its control's place: what is
// longer is cut off there. It knows no dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/fonts/gdi_font.h"
#include "platform/picture/picture.h"
#include "platform/window/events.h"
#include "platform/window/gl_window.h"

struct SDL_Window;
struct ImGuiContext;
struct ImFont;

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

enum class ControlKind {
    Label,
    TextBox,
    Button,
    CheckBox,
    OptionButton,
    Frame
};

// A control as a frame drew it, at window places: its place, the text it showed (its
// caption, a text box's text, a frame's title) and the room that text has: from where it
// starts to where the control's own parts or the place's edge cut it off, on the line it
// is drawn on (a line high, or less where the place ends).
struct DrawnControl {
    ControlKind kind = ControlKind::Label;
    std::string id;
    std::string text;
    Place place;
    Place textRoom;
};

class Form final : public EventTarget {
public:
    // Made hidden; IsOpen() says whether the window system gave us one. The first draws
    // with the desktop's sans face, the second with `face`; either with ImGui's built-in
    // font when the face is none or cannot be loaded.
    Form(const std::string& title, int width, int height);
    Form(const std::string& title, int width, int height, const std::optional<gfx::fonts::FaceFile>& face);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    bool IsOpen() const { return m_imgui != nullptr; }
    SDL_Window* Handle() const { return m_gl.Handle(); }
    void Show();
    void Hide();
    // The user asked the window to close (its close button, Alt+F4).
    bool CloseRequested() const { return m_closeRequested; }

    unsigned int WindowId() const override;
    void HandleEvent(const SDL_Event& event) override;

    // What makes the form's picture change with no new event, as of its last frame: a key or
    // a mouse button held (repeats, drags), and a text box that takes keys (its caret blinks).
    bool HoldsInput() const;
    bool TakesText() const;
    // A mouse button down in the last frame that is up by now: its release (a click) is
    // for the next frame to see, with no wait before it.
    bool ReleaseOwed() const;
    // Whether the frame being drawn saw the left mouse button released (a click ends there).
    bool LeftReleasedThisFrame() const;

    // The family the widgets draw with; empty for ImGui's built-in font.
    const std::string& FaceFamily() const { return m_faceFamily; }
    // How wide `text` draws, in pixels, and the height of a line.
    int TextWidth(const std::string& text) const;
    int LineHeight() const;

    // One frame of the form; the calls between draw and report user actions of this frame.
    // Given a picture, EndDraw reads the frame into it before showing it.
    void BeginDraw();
    void EndDraw(picture::Picture* pixels = nullptr);
    // Ends the frame without showing it: the form is about to be hidden.
    void DropDraw();
    // The controls of the last frame, in drawing order (later ones cover earlier ones).
    const std::vector<DrawnControl>& Controls() const { return m_controls; }

    void Label(const char* id, const std::string& caption, Place place);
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
    // A place relative to the innermost frame, in window pixels.
    Place InWindow(Place place) const;
    // `room` gives the text's left and width; its line starts `lineTop` below the place's top.
    void Record(ControlKind kind, const char* id, const std::string& text, Place place, Place room, int lineTop);

    GlWindow m_gl;
    ImGuiContext* m_imgui = nullptr;
    ImFont* m_font = nullptr;
    std::string m_faceFamily;
    SDL_Window* m_previousWindow = nullptr;
    void* m_previousContext = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_closeRequested = false;
    std::vector<Origin> m_origins;
    std::vector<DrawnControl> m_controls;
};

enum class ModalEnd {
    Done,
    Closed
};

// Shows the form and runs the window events, drawing frames of `draw` while its picture can
// change and sleeping while it cannot, until `done` says so or the user closes the window.
// The sockets' arrivals are taken within a few hundredths of a second, and `done` is asked
// as often. A form that could not be made ends at once.
ModalEnd ModalLoop(Form& form, const std::function<void()>& draw, const std::function<bool()>& done);

}  // namespace window
