#include "platform/os/bmp_writer.h"

#include <utility>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/os/bmp_file.h"

namespace os {

BmpWriter::BmpWriter(std::filesystem::path path, std::function<bool()> prepare)
    : m_path(std::move(path)), m_temporary(TemporaryBeside(m_path)), m_prepare(std::move(prepare))
{ }

BmpWriter::~BmpWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

bool BmpWriter::Start()
{
    if (m_thread.joinable())
        return true;
    try {
        m_thread = std::thread([this] { Run(); });
        return true;
    } catch (...) {
        return false;  // no thread to be had: the picture is not taken
    }
}

void BmpWriter::Hand(const Handed& picture)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_hasWaiting)
            ++m_counts.replaced;
        if (!picture.lent)
            std::swap(m_canvas, m_waiting);
        m_waitingPicture = picture;
        m_hasWaiting = true;
    }
    m_wake.notify_one();
}

bool BmpWriter::Submit(int w, int h)
{
    if (w <= 0 || h <= 0 || m_canvas.size() != std::size_t(w) * std::size_t(h) || !Start())
        return false;
    // The canvas's storage moves to m_waiting and on to m_writing with the swaps: its
    // address stays the rows' while it is handed on.
    Hand({ArgbRows(m_canvas.data(), w, h), false, 0});
    return true;
}

bool BmpWriter::SubmitLent(const PixelRows& rows, int tag)
{
    if (rows.width <= 0 || rows.height <= 0 || !rows.bytes || !Start())
        return false;
    Hand({rows, true, tag});
    return true;
}

bool BmpWriter::Holds(int tag) const
{
    std::lock_guard lock(m_mutex);
    return (m_hasWaiting && m_waitingPicture.lent && m_waitingPicture.tag == tag) ||
           (m_busy && m_writingPicture.lent && m_writingPicture.tag == tag);
}

void BmpWriter::Flush()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return !m_hasWaiting && !m_busy; });
}

BmpWriter::Counts BmpWriter::GetCounts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

void BmpWriter::Run()
{
    // The frames come first: on a machine whose cores are all busy drawing (a software
    // renderer) the writer takes what is left, and a newer picture replaces a waiting one.
    ::setpriority(PRIO_PROCESS, ::id_t(::gettid()), 19);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_hasWaiting || m_stop; });
        // The end is only taken once nothing waits: the last picture is always written.
        if (!m_hasWaiting)
            return;
        m_writingPicture = m_waitingPicture;
        if (!m_writingPicture.lent)
            std::swap(m_waiting, m_writing);
        m_hasWaiting = false;
        m_busy = true;
        lock.unlock();

        bool ok = false;
        try {
            ok = (!m_prepare || m_prepare()) && EncodeBmp24(m_writingPicture.rows, m_file) &&
                 ReplaceFile(m_path, m_temporary, m_file.data(), m_file.size());
        } catch (...) {
            ok = false;  // the picture is lost, the thread goes on
        }

        lock.lock();
        ++(ok ? m_counts.written : m_counts.failed);
        m_busy = false;
        if (!m_hasWaiting)
            m_done.notify_all();
    }
}

}  // namespace os
