// The import runs in a child process. The import library can crash on a malformed file
// (its FBX reader on some), and a user may press Ctrl+C at any time: either way the parent
// is left to say what happened and to undo a half-written output, so that the old
// 3d-city/ stays as it was and no staging directory is left behind.
#pragma once

#include <filesystem>
#include <functional>

namespace cityimport {

// `import` in a child; its exit status, or 1 after it died by a signal other than one
// the user sent (a signal the parent got is passed on to the child and ends the parent
// the same way once the output is cleaned up). `output` is where the child writes 3d-city/.
int RunGuarded(const std::filesystem::path& output, const std::function<bool()>& import);

}  // namespace cityimport
