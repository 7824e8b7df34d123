#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "workflow/ConverterOutputDrain.h"

namespace {

// A pipe the test fills, whose reads are counted. Its read end does not block,
// so a read the drain should not have made shows up as a read of 0 bytes
// instead of hanging the test.
class CountingPipe {
public:
    CountingPipe() {
        EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0);
        ::fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    }
    ~CountingPipe() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    void Put(std::size_t count) {
        const std::string bytes(count, 'x');
        EXPECT_EQ(::write(ends_[1], bytes.data(), bytes.size()), ssize_t(count));
    }

    std::size_t BytesWaiting() const { return platform::PipeBytesWaiting(ends_[0]); }
    std::size_t Read(void* buffer, std::size_t size) {
        const std::size_t got = platform::ReadPipe(ends_[0], buffer, size);
        Reads.push_back(got);
        return got;
    }

    std::vector<std::size_t> Reads;

private:
    int ends_[2];
};

}  // namespace

TEST(ConverterOutputDrainTest, ReadsWhatWaitsInWholeChunksThenReturns) {
    const struct {
        std::size_t Waiting;
        std::vector<std::size_t> Reads;
    } cases[] = {
        {0, {}},
        {1, {1}},
        {PipeReadChunk, {PipeReadChunk}},
        {PipeReadChunk + 1, {PipeReadChunk, 1}},
        {2 * PipeReadChunk, {PipeReadChunk, PipeReadChunk}},
        {2 * PipeReadChunk + PipeReadChunk / 2, {PipeReadChunk, PipeReadChunk, PipeReadChunk / 2}},
    };
    for (const auto& c : cases) {
        CountingPipe pipe;
        pipe.Put(c.Waiting);
        DrainConverterOutput(pipe);
        EXPECT_EQ(pipe.Reads, c.Reads) << c.Waiting << " bytes waiting";
        EXPECT_EQ(pipe.BytesWaiting(), 0u);
    }
}
