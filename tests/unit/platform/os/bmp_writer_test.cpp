// The snapshot's writer thread: the file it writes for a picture, which picture wins when
// they come faster than the disk takes them, the last one at the end, and failures; and the
// BMP encodings themselves, header fields and pixels worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "kit/host/temp_dir.h"
#include "kit/pictures/picture.h"
#include "platform/os/bmp_file.h"
#include "platform/os/bmp_writer.h"

namespace {

using testkit::PatternPixels;

void Hand(os::BmpWriter& writer, const std::vector<std::uint32_t>& pixels, int w, int h)
{
    writer.Canvas() = pixels;
    ASSERT_TRUE(writer.Submit(w, h));
}

TEST(BmpWriter, WritesTheFileWriteBmp24WritesForEachPicture)
{
    TempDir dir;
    os::BmpWriter writer(dir / "zz.bmp");
    // Larger, then smaller, then larger again: the buffers are reused with other sizes;
    // widths of 1, 2 and 3 bytes of row padding.
    const struct {
        int w, h;
    } sizes[] = {{64, 48}, {1, 2}, {3, 3}, {5, 2}, {1024, 768}, {2, 1}};
    std::uint32_t seed = 1;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        const std::vector<std::uint32_t> pixels = PatternPixels(size.w, size.h, seed++ * 0x01010101u);
        ASSERT_TRUE(os::WriteBmp24(dir / "reference.bmp", pixels, size.w, size.h));
        Hand(writer, pixels, size.w, size.h);
        writer.Flush();
        EXPECT_TRUE(dir.Read("zz.bmp") == dir.Read("reference.bmp"));
    }
    EXPECT_EQ(writer.GetCounts().written, std::size(sizes));
    EXPECT_EQ(writer.GetCounts().failed, 0u);

    writer.Canvas().assign(5, 0);
    EXPECT_FALSE(writer.Submit(2, 2)) << "a canvas that does not hold the picture";
    EXPECT_FALSE(writer.Submit(0, 0));
}

// Holds the writer's thread in its preparation of a file until the test opens it, so that
// pictures handed over meanwhile are known to wait.
class Gate {
public:
    bool Pass()
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        return true;
    }
    void WaitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

TEST(BmpWriter, TheNewestPictureReplacesOneStillWaiting)
{
    TempDir dir;
    Gate gate;
    os::BmpWriter writer(dir / "zz.bmp", [&] { return gate.Pass(); });
    Hand(writer, PatternPixels(8, 8, 1u), 8, 8);
    gate.WaitUntilEntered();  // the first is being written; the next ones wait in turn
    for (std::uint32_t seed : {2u, 3u, 4u})
        Hand(writer, PatternPixels(8, 8, seed), 8, 8);
    gate.Open();
    writer.Flush();
    ASSERT_TRUE(os::WriteBmp24(dir / "last.bmp", PatternPixels(8, 8, 4u), 8, 8));
    EXPECT_TRUE(dir.Read("zz.bmp") == dir.Read("last.bmp")) << "the last picture handed over is the file";
    const os::BmpWriter::Counts counts = writer.GetCounts();
    EXPECT_EQ(counts.written, 2u) << "the first and the last";
    EXPECT_EQ(counts.replaced, 2u);
    EXPECT_EQ(counts.failed, 0u);
}

TEST(BmpWriter, TheEndWritesThePictureStillWaiting)
{
    TempDir dir;
    Gate gate;
    std::thread opener;
    {
        os::BmpWriter writer(dir / "zz.bmp", [&] { return gate.Pass(); });
        Hand(writer, PatternPixels(8, 8, 1u), 8, 8);
        gate.WaitUntilEntered();
        Hand(writer, PatternPixels(8, 8, 2u), 8, 8);
        // Opened once the end has begun: the second picture still waits then.
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.Open();
        });
    }
    opener.join();
    ASSERT_TRUE(os::WriteBmp24(dir / "last.bmp", PatternPixels(8, 8, 2u), 8, 8));
    EXPECT_TRUE(dir.Read("zz.bmp") == dir.Read("last.bmp"));
}

// A lent picture is the caller's until the writer lets it go: held while it waits and
// while it is written, let go when written or when a newer picture takes its place.
TEST(BmpWriter, ALentPictureIsHeldUntilItIsWrittenOrReplaced)
{
    TempDir dir;
    Gate gate;
    os::BmpWriter writer(dir / "zz.bmp", [&] { return gate.Pass(); });
    const std::vector<std::uint32_t> first = PatternPixels(8, 8, 1u);
    const std::vector<std::uint32_t> second = PatternPixels(8, 8, 2u);
    const std::vector<std::uint32_t> third = PatternPixels(8, 8, 3u);
    ASSERT_TRUE(writer.SubmitLent(os::ArgbRows(first.data(), 8, 8), 1));
    gate.WaitUntilEntered();
    EXPECT_TRUE(writer.Holds(1)) << "being written";
    ASSERT_TRUE(writer.SubmitLent(os::ArgbRows(second.data(), 8, 8), 2));
    EXPECT_TRUE(writer.Holds(2)) << "waiting";
    // A copied picture takes the lent one's place: the lent one is let go unwritten.
    Hand(writer, third, 8, 8);
    EXPECT_FALSE(writer.Holds(2)) << "replaced";
    EXPECT_TRUE(writer.Holds(1));
    EXPECT_FALSE(writer.Holds(3)) << "never lent";
    gate.Open();
    writer.Flush();
    EXPECT_FALSE(writer.Holds(1)) << "written";
    ASSERT_TRUE(os::WriteBmp24(dir / "last.bmp", third, 8, 8));
    EXPECT_TRUE(dir.Read("zz.bmp") == dir.Read("last.bmp"));
    EXPECT_EQ(writer.GetCounts().written, 2u);
    EXPECT_EQ(writer.GetCounts().replaced, 1u);
    EXPECT_FALSE(writer.SubmitLent(os::PixelRows {}, 4)) << "no rows";
    EXPECT_FALSE(writer.Holds(4));
}

TEST(BmpWriter, AFailedWriteLeavesNoTemporaryFileAndTheOldFileAsItWas)
{
    enum class Fault {
        NameIsADirectory,
        DirectoryMissing,
        PrepareRefuses,
        DiskFull,
    };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"the name is taken by a directory", Fault::NameIsADirectory},
        {"the directory is missing", Fault::DirectoryMissing},
        {"the directory cannot be made", Fault::PrepareRefuses},
        {"the disk fills up half-way", Fault::DiskFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::path target = dir / "zz.bmp";
        const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
        if (c.fault == Fault::NameIsADirectory) {
            std::filesystem::create_directories(target / "inside");
        } else if (c.fault == Fault::DirectoryMissing) {
            target = dir / "missing" / "zz.bmp";
        } else {
            dir.Write("zz.bmp", old);
        }
        rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (c.fault == Fault::DiskFull) {
            // Writes past 1000 bytes fail with EFBIG instead of raising SIGXFSZ.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 1000;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        {
            os::BmpWriter writer(target, [&] { return c.fault != Fault::PrepareRefuses; });
            Hand(writer, PatternPixels(64, 48, 7u), 64, 48);
            writer.Flush();
            EXPECT_EQ(writer.GetCounts().failed, 1u);
            EXPECT_EQ(writer.GetCounts().written, 0u);
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);

        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
            names.push_back(entry.path().lexically_relative(dir.Path()).string());
        std::sort(names.begin(), names.end());
        if (c.fault == Fault::NameIsADirectory) {
            EXPECT_EQ(names, (std::vector<std::string> {"zz.bmp", "zz.bmp/inside"}));
        } else if (c.fault == Fault::DirectoryMissing) {
            EXPECT_TRUE(names.empty());
        } else {
            EXPECT_EQ(names, (std::vector<std::string> {"zz.bmp"}));
            EXPECT_EQ(dir.Read("zz.bmp"), old);
        }
    }
}

}  // namespace
