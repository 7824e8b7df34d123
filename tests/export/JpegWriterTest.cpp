/*
 * Checks WriteJpegFile and EncodeJpeg by walking the output's marker segments and by decoding it
 * with Qt. It also compares the bytes with libjpeg driven directly at quality 90 with the float
 * DCT. Other tests cover 24- and 32-bit pages giving the same bytes, the file holding only the
 * encoded bytes, and the reporting of a libjpeg failure, a file that cannot be created and a full
 * disk.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <jerror.h>

#include "ExportTestSupport.h"
#include "export/JpegWriter.h"
#include "platform/Errors.h"
#include "support/Scratch.h"

namespace {

struct Segment {
    std::uint8_t Marker;
    std::vector<std::uint8_t> Data;  // after the length field
};

// The marker segments up to the start of scan, then every marker after the
// entropy-coded data (which only the restart markers and stuffed bytes break).
std::vector<Segment> ReadSegments(const std::vector<std::uint8_t>& file) {
    std::vector<Segment> segments;
    // SOI (FF D8) must open the file. It is recorded as a segment with no data.
    EXPECT_TRUE(file.size() >= 4 && file[0] == 0xFF && file[1] == 0xD8);
    segments.push_back({0xD8, {}});
    std::size_t at = 2;
    while (at + 2 <= file.size()) {
        EXPECT_EQ(file[at], 0xFF);
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xD9) {
            segments.push_back({marker, {}});
            // EOI must be the file's last two bytes.
            EXPECT_EQ(at + 2, file.size()) << "bytes after the end of image";
            break;
        }
        if (at + 4 > file.size()) break;
        // The big-endian length counts its own two bytes, so the data runs from at + 4 to at + 2 +
        // length.
        const std::size_t length = std::size_t(file[at + 2]) << 8 | file[at + 3];
        segments.push_back({marker, std::vector<std::uint8_t>(file.begin() + at + 4, file.begin() + at + 2 + length)});
        at += 2 + length;
        if (marker == 0xDA) {
            // Skips the entropy-coded data. FF 00 (a stuffed byte) and FF D0–D7 (restart markers)
            // belong to it, and any other FF xx starts the next marker.
            while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0 && (file[at + 1] & 0xF8) != 0xD0))
                ++at;
        }
    }
    return segments;
}

std::vector<std::uint8_t> Markers(const std::vector<Segment>& segments) {
    std::vector<std::uint8_t> markers;
    for (const Segment& s : segments) markers.push_back(s.Marker);
    return markers;
}

std::filesystem::path Target(const std::string& name) {
    const auto folder = ScratchRoot() / "jpeg";
    std::filesystem::create_directories(folder);
    return folder / name;
}

TEST(JpegWriterTest, IsABaselineJfifFileWithTheExpectedTablesAndSampling) {
    const auto page = PhotoLikePage(101, 67);
    const auto path = Target("structure.jpg");
    WriteJpegFile(*page, path);
    const std::vector<Segment> segments = ReadSegments(ReadBytes(path));

    // SOI, APP0, the quantisation tables, SOF0, the Huffman tables, SOS, EOI;
    // no other application marker, comment or frame type.
    std::vector<std::uint8_t> markers = Markers(segments);
    ASSERT_GE(markers.size(), 6u);
    EXPECT_EQ(markers[0], 0xD8);
    EXPECT_EQ(markers[1], 0xE0);
    EXPECT_EQ(markers.back(), 0xD9);
    for (std::uint8_t m : markers)
        EXPECT_TRUE(m == 0xD8 || m == 0xE0 || m == 0xDB || m == 0xC0 || m == 0xC4 || m == 0xDA || m == 0xD9)
            << std::hex << int(m);
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xDA), 1);
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xC0), 1);

    // The APP0 payload is the identifier with its NUL, version 1.1, density units 0, density 1×1
    // and no thumbnail.
    const std::vector<std::uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(segments[1].Data, jfif);

    int tablesSeen = 0;
    for (const Segment& s : segments) {
        if (s.Marker == 0xDB) {
            // Each table: precision and id, then 64 one-byte entries, the DC entry first.
            for (std::size_t at = 0; at + 65 <= s.Data.size(); at += 65, ++tablesSeen) {
                EXPECT_EQ(s.Data[at] >> 4, 0) << "8-bit entries";
                EXPECT_EQ(s.Data[at] & 0x0F, tablesSeen);
                // Both tables start at 3: quality 90 scales by 20 %, and libjpeg's base DC entries
                // 16 and 17 give (16·20 + 50) / 100 = 3 and (17·20 + 50) / 100 = 3.
                EXPECT_EQ(s.Data[at + 1], 3) << "DC entry of table " << tablesSeen;
            }
        }
        if (s.Marker == 0xC0) {
            // Precision 8, height 67 and width 101 (big-endian), and three components. Component 1
            // is sampled 2×2 with table 0, and components 2 and 3 are 1×1 with table 1.
            const std::vector<std::uint8_t> frame = {8, 0, 67, 0, 101, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
            EXPECT_EQ(s.Data, frame);
        }
        if (s.Marker == 0xDA) {
            ASSERT_FALSE(s.Data.empty());
            EXPECT_EQ(s.Data[0], 3) << "one interleaved scan";
        }
    }
    EXPECT_EQ(tablesSeen, 2);
}

TEST(JpegWriterTest, DecodesCloseToAPhotoLikePageFullyOpaque) {
    // JPEG carries no alpha, so either fourth byte must decode opaque.
    for (const std::uint8_t fourth : {0x00, 0xFF}) {
        const auto page = PhotoLikePage(320, 240, fourth);
        const auto path = Target("photo.jpg");
        WriteJpegFile(*page, path);
        const QImage decoded = DecodeWithQt(path);
        ASSERT_EQ(decoded.size(), QSize(320, 240));
        // 35 dB allows a mean squared error of about 20.6 per channel.
        EXPECT_GE(Psnr(*page, decoded), 35.0);
        EXPECT_EQ(qAlpha(decoded.pixel(5, 5)), 255);
    }
}

TEST(JpegWriterTest, TwentyFourAndThirtyTwoBitBitmapsGiveTheSameFile) {
    for (const int width : {1, 4, 7, 130}) {
        auto page = NoisyPage(width, 9, unsigned(width));
        const std::vector<std::uint8_t> fromThirtyTwo = EncodeJpeg(*page);
        // The same pixels stored at 24 bits must encode to exactly the bytes produced from 32-bit
        // storage.
        page->SetPixelFormat(platform::TPixelFormat::pf24bit);
        EXPECT_EQ(EncodeJpeg(*page), fromThirtyTwo) << width;
    }
}

// libjpeg handed the page's red, green and blue rows, one row a call, with the
// settings of the exported file.
std::vector<std::uint8_t> PlainLibjpeg(const platform::TBitmap& page) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output with malloc, hence the std::free after copying.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(page.Width());
    cinfo.image_height = JDIMENSION(page.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 90 with baseline tables and the float DCT. The byte comparison below depends on
    // these matching the writer's settings.
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(page.Width()) * 3);
    for (int y = 0; y < page.Height(); ++y) {
        for (int x = 0; x < page.Width(); ++x) {
            const platform::TColor colour = page.Pixel(x, y);  // 0x00BBGGRR
            row[std::size_t(x) * 3] = JSAMPLE(colour);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(colour >> 8);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(colour >> 16);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

TEST(JpegWriterTest, IsByteForByteWhatLibjpegMakesOfTheRedGreenBlueRows) {
    for (const int width : {1, 7, 64, 131}) {
        SCOPED_TRACE(width);
        const auto noisy = NoisyPage(width, 19, unsigned(width));
        EXPECT_EQ(EncodeJpeg(*noisy), PlainLibjpeg(*noisy));
        const auto photo = PhotoLikePage(width, 45);
        EXPECT_EQ(EncodeJpeg(*photo), PlainLibjpeg(*photo));
    }
}

TEST(JpegWriterTest, FileIsTheEncodedBytesAlone) {
    const auto page = BilevelPage(200, 90);
    const auto path = Target("same.jpg");
    WriteJpegFile(*page, path);
    // The file must hold exactly what EncodeJpeg returns, with nothing added around it.
    EXPECT_EQ(ReadBytes(path), EncodeJpeg(*page));
}

TEST(JpegWriterTest, LibjpegErrorBecomesJpegErrorAndLeavesTheFileEmpty) {
    // Wider than libjpeg takes: it stops with its "image too big" error.
    platform::TBitmap page;
    page.SetSize(int(JPEG_MAX_DIMENSION) + 1, 2);
    const auto path = Target("toobig.jpg");
    try {
        WriteJpegFile(page, path);
        FAIL() << "no error";
    } catch (const platform::EJPEG& e) {
        // The message is "JPEG error #" followed by libjpeg's message code.
        EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(int(JERR_IMAGE_TOO_BIG)));
    }
    // The file is created before encoding starts, so a failed encode leaves it present but empty.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(JpegWriterTest, ReportsAFileThatCannotBeCreated) {
    const auto blocker = Target("blocker");
    WriteBytes(blocker, {1});
    const auto page = PhotoLikePage(8, 8);
    EXPECT_THROW(WriteJpegFile(*page, blocker / "page.jpg"), platform::EFCreateError);
}

TEST(JpegWriterTest, ReportsADiskThatRefusesTheData) {
    const auto page = PhotoLikePage(64, 64);
    // /dev/full opens but refuses every write.
    EXPECT_THROW(WriteJpegFile(*page, "/dev/full"), platform::EWriteError);
}

}  // namespace
