// The message box on SDL: it works with or without the video subsystem running; when no
// box can be shown, standard error is all the user gets.
#include "platform/window/message_box.h"

#include <SDL.h>

#include <cstdio>

namespace window {

void ShowCriticalMessage(const std::string& title, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace window
