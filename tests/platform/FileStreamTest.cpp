// Files created and written in pieces, with the class library's errors.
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
