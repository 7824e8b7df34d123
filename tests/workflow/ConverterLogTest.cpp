#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <QSet>
#include <QStringDecoder>

#include "support/Scratch.h"
#include "workflow/ConverterLog.h"

namespace {

class ConverterLogTest : public ::testing::Test {
protected:
    ConverterLogTest() {
        std::filesystem::create_directories(ScratchRoot());
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Log = ScratchRoot() / ("converter-log-" + test);
    }
    ~ConverterLogTest() override { std::filesystem::remove(Log); }

    QString ErrorTextOf(const std::string& bytes, const QByteArray& encoding) {
        std::ofstream(Log, std::ios::binary | std::ios::trunc) << bytes;
        return FirstConverterErrorText(Log, encoding);
    }

    std::filesystem::path Log;
};

// The kilobytes of memory the process holds now, and the most it has held since
// the mark was last reset.
long StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

bool ResetPeakMemory() { return std::ofstream("/proc/self/clear_refs") << "5" << std::flush ? true : false; }

}  // namespace

TEST_F(ConverterLogTest, DecodesEachLineInTheGivenCodePage) {
    const std::string line = "a/temp.tiff\tDatei besch\xE4" "digt\n";
    EXPECT_EQ(ErrorTextOf(line, "windows-1252"), QString::fromUtf8("Datei beschädigt"));
    EXPECT_EQ(ErrorTextOf(line, "windows-1251"), QString::fromUtf8("Datei beschдdigt"));
    EXPECT_EQ(ErrorTextOf("a/temp.tiff\t\xB9" "a\n", "windows-1250"), QString::fromUtf8("ąa"));
    EXPECT_EQ(ErrorTextOf("a/temp.tiff\tUng\xC3\xBC" "ltig\n", "UTF-8"), QString::fromUtf8("Ungültig"));
}

TEST_F(ConverterLogTest, LooksForTheMarkInTheDecodedText) {
    // In code page 932, 83 74 is one character: the "t" there does not begin a mark.
    EXPECT_EQ(ErrorTextOf("a\x83temp.tiff\tNo.\n", "windows-932"), "");
    EXPECT_EQ(ErrorTextOf("a\x83temp.tiff\tNo.\nb/temp.tiff\tYes.\n", "windows-932"), "Yes.");
    EXPECT_EQ(ErrorTextOf("a\x83temp.tiff\tYes.\n", "windows-1252"), "Yes.");
}

TEST_F(ConverterLogTest, FindsMarksAndCharactersSplitBetweenTheReadsOfALongLine) {
    // The log is read 64 KiB at a time; every split of the mark and of a two-byte
    // character across that boundary gives the same text.
    const std::size_t boundary = 64 * 1024;
    const std::string mark = "temp.tiff\t";
    for (std::size_t before = 0; before <= mark.size(); ++before) {
        SCOPED_TRACE(before);
        std::string bytes(boundary - before, 'x');
        // A text just as long as is kept of one.
        const std::size_t ys = std::size_t(KeptErrorTextLength) - 2;
        bytes += mark + "\xC3\xA4" + std::string(ys, 'y') + "\xC3\xBC\n";
        EXPECT_EQ(ErrorTextOf(bytes, "UTF-8"),
                  QString::fromUtf8("ä") + QString(qsizetype(ys), QLatin1Char('y')) + QString::fromUtf8("ü"));
    }
    for (const std::size_t split : {1, 2}) {
        std::string bytes(boundary - split - mark.size(), 'x');
        bytes += mark + std::string("\xE2\x82\xAC") + "\n";  // the euro sign's three bytes straddle the boundary
        EXPECT_EQ(ErrorTextOf(bytes, "UTF-8"), QString::fromUtf8("€")) << split;
    }
}

TEST_F(ConverterLogTest, ALineCutInsideACharacterEndsInAReplacementCharacter) {
    EXPECT_EQ(ErrorTextOf("a/temp.tiff\tab\xC3\n", "UTF-8"), QString::fromUtf8("ab\xEF\xBF\xBD"));
    EXPECT_EQ(ErrorTextOf("a/temp.tiff\t\xC3\nb/temp.tiff\tnext\n", "UTF-8"), QString::fromUtf8("\xEF\xBF\xBD"));
}

// Whichever decoder Qt gives for the code page, its own or ICU's: a line that
// ends inside a character has that much text, and the next line is read anew.
TEST_F(ConverterLogTest, ALineCutInsideACharacterCountsUnderEveryCodePage) {
    const struct {
        QByteArray CodePage;
        std::string Lead;  // the first bytes of a character
    } cut[] = {
        {"windows-932", "\x83"}, {"windows-936", "\x81"}, {"windows-949", "\xB0"},
        {"windows-950", "\xA4"}, {"UTF-8", "\xC3"},       {"UTF-8", "\xE2\x82"},
    };
    for (const auto& c : cut) {
        SCOPED_TRACE(c.CodePage.toStdString() + ", " + std::to_string(c.Lead.size()) + " bytes");
        EXPECT_EQ(ErrorTextOf("a/temp.tiff\tab" + c.Lead + "\n", c.CodePage), QString::fromUtf8("ab\uFFFD"));
        EXPECT_EQ(ErrorTextOf("a/temp.tiff\t" + c.Lead + "\nb/temp.tiff\tnext\n", c.CodePage),
                  QString(QChar::ReplacementCharacter));
        EXPECT_EQ(ErrorTextOf("x" + c.Lead + "\ntemp.tiff\tNext line.\n", c.CodePage), "Next line.");
    }
    // Bytes from each range that begins a character, or none, under every code
    // page the program reads logs in, give a line with text.
    QSet<QByteArray> codePages = {"UTF-8"};
    for (const char* locale : {"th", "ja", "zh_CN", "zh_TW", "ko", "pl", "ru", "el", "tr", "he", "ar", "lt", "vi", "de"})
        codePages.insert(WineAnsiCodePage(locale));
    ASSERT_EQ(codePages.size(), 15);
    for (const QByteArray& codePage : codePages) {
        for (const int byte : {0x80, 0x81, 0x8E, 0x9F, 0xA0, 0xA1, 0xC2, 0xDF, 0xE0, 0xEF, 0xF0, 0xFC, 0xFE, 0xFF}) {
            const QString text = ErrorTextOf("a/temp.tiff\t" + std::string(1, char(byte)) + "\nb/temp.tiff\tnext\n",
                                             codePage);
            EXPECT_FALSE(text.isEmpty() || text == "next") << codePage.toStdString() << " " << byte;
        }
    }
}

TEST_F(ConverterLogTest, AHugeLineWithoutAMarkIsReadInLittleMemory) {
    // A sparse file: a line of 256 MiB of zero bytes without an error mark, then an error line.
    const off_t longLine = off_t(256) << 20;
    const std::string tail = "\nx/temp.tiff\tAfter the long line\n";
    {
        const int fd = ::open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), longLine), ssize_t(tail.size()));
        ::close(fd);
    }
    if (!ResetPeakMemory()) GTEST_SKIP() << "the peak of the process's memory cannot be reset here";
    const long before = StatusKilobytes("VmRSS");
    EXPECT_EQ(FirstConverterErrorText(Log, "windows-1252"), "After the long line");
    const long peak = StatusKilobytes("VmHWM");
    // Holding the line would take 256 MiB at least.
    EXPECT_LT(peak - before, 64 * 1024) << "kilobytes more at the peak";

    std::filesystem::resize_file(Log, std::uintmax_t(longLine));
    EXPECT_EQ(FirstConverterErrorText(Log, "windows-1252"), "");
}

TEST_F(ConverterLogTest, AHugeErrorLineIsKeptOnlyAsFarAsABoxShowsIt) {
    // A sparse file: an error line whose text is "Start" and 128 MiB of zero bytes.
    const off_t textLength = off_t(128) << 20;
    const std::string head = "x/temp.tiff\tStart";
    {
        const int fd = ::open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
        ASSERT_EQ(::pwrite(fd, "\n", 1, off_t(head.size()) + textLength), 1);
        ::close(fd);
    }
    if (!ResetPeakMemory()) GTEST_SKIP() << "the peak of the process's memory cannot be reset here";
    const long before = StatusKilobytes("VmRSS");
    const QString text = FirstConverterErrorText(Log, "UTF-8");
    const long peak = StatusKilobytes("VmHWM");
    // Holding the whole text would take 256 MiB at least.
    EXPECT_LT(peak - before, 64 * 1024) << "kilobytes more at the peak";
    EXPECT_GT(KeptErrorTextLength, platform::MaxShownCharacters);
    ASSERT_EQ(text.size(), KeptErrorTextLength);
    EXPECT_EQ(text, "Start" + QString(KeptErrorTextLength - 5, QChar(0)));
}

TEST(WineCodePageTest, FollowsTheLocaleTheWayWineDoes) {
    const struct {
        const char* Locale;
        const char* CodePage;
    } cases[] = {
        {"C", "windows-1252"},           {"C.UTF-8", "windows-1252"},       {"POSIX", "windows-1252"},
        {"en_US.UTF-8", "windows-1252"}, {"de_DE.UTF-8", "windows-1252"},   {"fr_FR", "windows-1252"},
        {"de_AT.ISO-8859-1", "windows-1252"}, {"xx_YY.UTF-8", "windows-1252"},
        {"pl_PL.UTF-8", "windows-1250"}, {"cs_CZ.UTF-8", "windows-1250"},   {"hu_HU", "windows-1250"},
        {"sr_RS.UTF-8@latin", "windows-1250"}, {"sr_RS.UTF-8", "windows-1252"},
        {"ru_RU.UTF-8", "windows-1251"}, {"uk_UA.UTF-8", "windows-1251"},   {"bg_BG.UTF-8", "windows-1251"},
        {"el_GR.UTF-8", "windows-1253"}, {"tr_TR.UTF-8", "windows-1254"},   {"he_IL.UTF-8", "windows-1255"},
        {"ar_EG.UTF-8", "windows-1256"}, {"fa_IR.UTF-8", "windows-1256"},   {"lt_LT.UTF-8", "windows-1257"},
        {"et_EE.UTF-8", "windows-1257"}, {"vi_VN", "windows-1258"},         {"th_TH.UTF-8", "windows-874"},
        {"ja_JP.UTF-8", "windows-932"},  {"ko_KR.UTF-8", "windows-949"},    {"zh_CN.UTF-8", "windows-936"},
        {"zh_SG.UTF-8", "windows-936"},  {"zh_TW.UTF-8", "windows-950"},    {"zh_HK.UTF-8", "windows-950"},
        {"hi_IN.UTF-8", "UTF-8"},        {"ka_GE.UTF-8", "UTF-8"},          {"kk_KZ.UTF-8", "UTF-8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WineAnsiCodePage(c.Locale), QByteArray(c.CodePage)) << c.Locale;
        EXPECT_TRUE(QStringDecoder(c.CodePage).isValid()) << c.CodePage;
    }
}

TEST(WineCodePageTest, APlainCLocaleFallsBackToLcAll) {
    // Wine does the same when the locale asked for is not installed and the C locale is in effect.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    const char* savedAll = std::getenv("LC_ALL");
    const std::string savedAllText = savedAll ? savedAll : "";
    std::setlocale(LC_CTYPE, "C");
    ::setenv("LC_ALL", "pl_PL.UTF-8", 1);
    const std::string withAll = WineLocaleName();
    ::unsetenv("LC_ALL");
    const std::string withoutAll = WineLocaleName();
    if (savedAll) ::setenv("LC_ALL", savedAllText.c_str(), 1);
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(withAll, "pl_PL.UTF-8");
    EXPECT_EQ(withoutAll, "C");
    if (saved != "C") EXPECT_EQ(WineLocaleName(), saved);
}
