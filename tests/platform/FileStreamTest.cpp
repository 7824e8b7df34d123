// Files created and written in pieces, with the class library's errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "support/Scratch.h"

using platform::TFileStream;

namespace {

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FileStreamTest : public ::testing::Test {
protected:
    FileStreamTest() {
        Dir = ScratchRoot() / "FileStream" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    std::filesystem::path Dir;
};

}  // namespace

// The expected size is only a hint: the file holds what was written, no more.
TEST_F(FileStreamTest, HoldsWhatWasWrittenWhateverSizeWasExpected) {
    std::ofstream(Dir / "a.bin") << "an earlier, longer content";
    for (const std::uint64_t expected : {0u, 5u, 7u, 1u << 20}) {
        SCOPED_TRACE(expected);
        TFileStream stream(Dir / "a.bin", expected);
        stream.WriteBuffer("abc", 3);
        stream.WriteBuffer("defg", 4);
        stream.Close();
        EXPECT_EQ(Contents(Dir / "a.bin"), "abcdefg");
    }
}

TEST_F(FileStreamTest, RaisesTheClassLibrarysErrors) {
    try {
        TFileStream stream(Dir / "missing" / "a.bin");
        ADD_FAILURE() << "no error";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + (Dir / "missing" / "a.bin").string() + "\". No such file or directory");
    }
    TFileStream full("/dev/full", 100);
    EXPECT_THROW(full.WriteBuffer("abc", 3), platform::EWriteError);
}

// Pieces written from the end of the file back to its start make the whole file.
TEST_F(FileStreamTest, WritesAtTheSoughtPosition) {
    TFileStream stream(Dir / "a.bin", 9);
    stream.Seek(6);
    stream.WriteBuffer("ghi", 3);
    stream.Seek(2);
    stream.WriteBuffer("cdef", 4);
    stream.Seek(0);
    stream.WriteBuffer("ab", 2);
    stream.Close();
    EXPECT_EQ(Contents(Dir / "a.bin"), "abcdefghi");
}

// A file made new is made only where nothing is: an existing file, a link (even
// one that leads nowhere yet), a FIFO or a folder at the name makes the creation
// fail at once, and leaves that thing as it was. (The FIFO's reader is held open
// here, so that opening it for writing would show instead of waiting.)
TEST_F(FileStreamTest, AFileMadeNewIsMadeOnlyWhereNothingIs) {
    std::ofstream(Dir / "file") << "old";
    std::filesystem::create_symlink(Dir / "file", Dir / "link");
    std::filesystem::create_symlink(Dir / "not-yet", Dir / "dangling");
    ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
    const int reader = ::open((Dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::filesystem::create_directory(Dir / "folder");
    const struct {
        const char* Name;
        const char* Reason;
    } cases[] = {{"file", "File exists"},
                 {"link", "File exists"},
                 {"dangling", "File exists"},
                 {"fifo", "File exists"},
                 {"folder", "Is a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto kind = std::filesystem::symlink_status(Dir / c.Name).type();
        try {
            TFileStream stream(platform::FilePlace::New(Dir / c.Name));
            ADD_FAILURE() << "made";
        } catch (const platform::EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + (Dir / c.Name).string() + "\". " + c.Reason);
        }
        EXPECT_EQ(std::filesystem::symlink_status(Dir / c.Name).type(), kind);
    }
    EXPECT_EQ(Contents(Dir / "file"), "old");
    EXPECT_FALSE(std::filesystem::exists(Dir / "not-yet"));
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);

    TFileStream stream(platform::FilePlace::New(Dir / "new"));
    stream.WriteBuffer("new", 3);
    stream.Close();
    EXPECT_EQ(Contents(Dir / "new"), "new");
}

// A file made new that is not closed in full was this stream's own, and a part
// of it must not pass for the whole: it goes. A file only emptied stays.
TEST_F(FileStreamTest, AFileMadeNewGoesWhenItIsNotClosedInFull) {
    {
        TFileStream stream(platform::FilePlace::New(Dir / "new"));
        stream.WriteBuffer("part", 4);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Dir / "new")));
    {
        TFileStream stream(Dir / "emptied");
        stream.WriteBuffer("part", 4);
    }
    EXPECT_EQ(Contents(Dir / "emptied"), "part");
}
