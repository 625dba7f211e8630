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

bool BmpWriter::Submit(int w, int h)
{
    if (w <= 0 || h <= 0 || m_canvas.size() != std::size_t(w) * std::size_t(h) || !Start())
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_hasWaiting)
            ++m_counts.replaced;
        std::swap(m_canvas, m_waiting);
        m_waitingWidth = w;
        m_waitingHeight = h;
        m_hasWaiting = true;
    }
    m_wake.notify_one();
    return true;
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
        std::swap(m_waiting, m_writing);
        const int w = m_waitingWidth;
        const int h = m_waitingHeight;
        m_hasWaiting = false;
        m_busy = true;
        lock.unlock();

        bool ok = false;
        try {
            ok = (!m_prepare || m_prepare()) && EncodeBmp24(m_writing.data(), w, h, m_file) &&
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
