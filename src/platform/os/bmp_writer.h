// A BMP file written again and again on a thread of its own, so that the frame that asks
// for it waits neither for the encoding nor for the disk. The file goes through a
// temporary and a rename like WriteBmp24: a reader never sees half a picture.
//
// One picture is written at a time. A picture handed over while an earlier one still
// waits for the thread replaces it: the newest picture is the one the user wants, and the
// caller is never held up by a slow disk. The buffers are made by the first pictures and
// then reused, so a steady stream of pictures of one size allocates nothing.
//
// A picture can also be lent instead of copied (SubmitLent): the caller keeps its rows as
// they are until Holds says the writer is done with them, so a frame need not copy them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/bmp_file.h"

namespace os {

class BmpWriter {
public:
    // `prepare` runs on the writer's thread before each file (to make its directory, say);
    // when it says false the picture is not written.
    explicit BmpWriter(std::filesystem::path path, std::function<bool()> prepare = {});
    // Writes the picture still waiting, if any, and ends the thread.
    ~BmpWriter();
    BmpWriter(const BmpWriter&) = delete;
    BmpWriter& operator=(const BmpWriter&) = delete;

    // The buffer the next picture is filled into, top row first as ARGB words (alpha
    // ignored). Only the thread that hands pictures over may touch it.
    std::vector<std::uint32_t>& Canvas() { return m_canvas; }
    // Hands the canvas over as a w x h picture; Canvas() is then another buffer, with
    // whatever an older picture left in it. False (nothing handed over) when the canvas
    // does not hold w * h pixels or no thread can be had.
    bool Submit(int w, int h);
    // Hands over rows the caller does not touch (nor free) while Holds(tag) is true; the
    // same rule of the newest picture applies. False (not held) when the rows are empty
    // or no thread can be had. Tags tell the caller's pictures apart; any int will do.
    bool SubmitLent(const PixelRows& rows, int tag);
    // Whether the lent picture `tag` still waits or is being written.
    bool Holds(int tag) const;
    // Waits until every picture handed over is written, or dropped for a newer one.
    void Flush();

    struct Counts {
        std::uint64_t written = 0;   // files in place
        std::uint64_t failed = 0;    // pictures whose file could not be written
        std::uint64_t replaced = 0;  // pictures a newer one took the place of before the thread got to them
    };
    Counts GetCounts() const;

private:
    void Run();
    bool Start();

    const std::filesystem::path m_path;
    const std::filesystem::path m_temporary;
    const std::function<bool()> m_prepare;

    std::vector<std::uint32_t> m_canvas;  // the caller's
    std::vector<std::uint32_t> m_writing;
    std::vector<std::uint8_t> m_file;  // the writer thread's encoded file

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // a picture is waiting, or the end
    std::condition_variable m_done;  // the thread has nothing left to do
    // A picture handed over: its rows, in m_waiting (then m_writing) or the caller's.
    struct Handed {
        PixelRows rows;
        bool lent = false;
        int tag = 0;
    };
    void Hand(const Handed& picture);

    std::vector<std::uint32_t> m_waiting;
    Handed m_waitingPicture;
    Handed m_writingPicture;
    bool m_hasWaiting = false;
    bool m_busy = false;
    bool m_stop = false;
    Counts m_counts;
    std::thread m_thread;  // started with the first picture
};

}  // namespace os
