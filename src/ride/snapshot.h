// The snapshot zz.bmp while P is held. A frame's picture is read back without waiting for
// it where the renderer can (collected a frame or two later), and encoded and written on
// the writer's thread straight from the renderer's buffer, which is lent to the writer
// until it is done with it; the frame itself only starts the read and hands one over. When P is let go the reads still in flight are collected in
// the next frames, and Finish writes whatever is left, so the last picture is never lost.
#pragma once

#include <array>
#include <climits>
#include <filesystem>

#include "platform/os/bmp_writer.h"

namespace gfx {
class Device;
}

namespace ride {

class Snapshots {
public:
    // zz.bmp in `directory`; with `makeDirectory` the directory is made, private to the
    // user, before a file is written there (the user's directory; the data directory never is).
    Snapshots(const std::filesystem::path& directory, bool makeDirectory);

    // After the frame is drawn and before it is shown: hands reads that are done to the
    // writer, then starts one of this frame when `requested`.
    void AfterFrame(gfx::Device& device, bool requested);
    // Collects every read still in flight and waits until the writer has written the last.
    void Finish(gfx::Device& device);

    const os::BmpWriter& Writer() const { return m_writer; }

private:
    // Hands at most `most` reads to the writer, oldest first.
    void Collect(gfx::Device& device, bool wait, int most = INT_MAX);
    // Gives the renderer back the buffers the writer is done with.
    void ReturnWritten(gfx::Device& device);

    os::BmpWriter m_writer;
    // The renderer's buffers lent to the writer (at most two are held at once: the one
    // being written and the one waiting; one more is given back at the next frame).
    std::array<int, 8> m_lent {};
    int m_lentCount = 0;
};

}  // namespace ride
