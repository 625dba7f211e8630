#include "ride/snapshot.h"

#include <algorithm>
#include <climits>

#include "platform/gfx/device/device.h"
#include "platform/os/app_directory.h"

namespace ride {

namespace {

constexpr const char* kSnapshotName = "zz.bmp";

}  // namespace

Snapshots::Snapshots(const std::filesystem::path& directory, bool makeDirectory)
    : m_writer(directory / kSnapshotName,
               [directory, makeDirectory] { return !makeDirectory || os::MakePrivateDirectories(directory); })
{ }

void Snapshots::ReturnWritten(gfx::Device& device)
{
    int kept = 0;
    for (int i = 0; i < m_lentCount; ++i) {
        if (m_writer.Holds(m_lent[std::size_t(i)]))
            m_lent[std::size_t(kept++)] = m_lent[std::size_t(i)];
        else
            device.ReturnBackBufferRead(m_lent[std::size_t(i)]);
    }
    m_lentCount = kept;
}

void Snapshots::Collect(gfx::Device& device, bool wait, int most)
{
    // Bounded by what is in flight: a read that cannot be collected is not waited for again.
    for (int pending = std::min(most, device.BackBufferReadsPending()); pending > 0; --pending) {
        os::PixelRows rows;
        int slot = 0;
        if (m_lentCount < int(m_lent.size()) && device.LendBackBufferRead(rows, slot, wait)) {
            // A newer read collected in the same frame takes this one's place at the writer.
            if (m_writer.SubmitLent(rows, slot))
                m_lent[std::size_t(m_lentCount++)] = slot;
            else
                device.ReturnBackBufferRead(slot);
            continue;
        }
        int width = 0;
        int height = 0;
        if (!device.CollectBackBufferRead(m_writer.Canvas(), width, height, wait))
            return;
        m_writer.Submit(width, height);
    }
}

void Snapshots::AfterFrame(gfx::Device& device, bool requested)
{
    ReturnWritten(device);
    Collect(device, false);
    if (!requested)
        return;
    if (device.StartBackBufferRead())
        return;
    if (device.BackBufferReadsPending() > 0) {
        // Every buffer is in flight: the oldest is waited for, and its buffer takes this frame.
        Collect(device, true, 1);
        ReturnWritten(device);
        if (device.StartBackBufferRead())
            return;
    }
    // A renderer that cannot read without waiting: read now, write on the writer's thread.
    int width = 0;
    int height = 0;
    if (device.ReadBackBuffer(m_writer.Canvas(), width, height))
        m_writer.Submit(width, height);
}

void Snapshots::Finish(gfx::Device& device)
{
    Collect(device, true);
    m_writer.Flush();
    ReturnWritten(device);
}

}  // namespace ride
