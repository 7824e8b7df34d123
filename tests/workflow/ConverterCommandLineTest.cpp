/*
 * Checks how the converter's invocation is built, both as ConverterCommandLine's single quoted
 * string and as ConverterArguments' separate argument vector.
 */
#include <gtest/gtest.h>

#include "workflow/ConverterCommandLine.h"

// The program folder already ends in a slash and is joined straight to the executable's name. The
// blank in the document path stays inside its quotes.
TEST(ConverterCommandLineTest, QuotesTheFourPathsAroundTheSwitches) {
    const QString line = ConverterCommandLine("/opt/folvane/", "docs/a b.mdi", "/tmp/~~1F.temp/temp.tiff",
                                              "/tmp/~~1F.temp/temp.log");
    EXPECT_EQ(line,
              "\"/opt/folvane/MDI2TIF.EXE\" -source \"docs/a b.mdi\" -dest \"/tmp/~~1F.temp/temp.tiff\" "
              "-log \"/tmp/~~1F.temp/temp.log\"");
}

// The fixed part is 58 characters: 41 for quotes, the executable name and the switches, plus 17
// for "temp.tiff" and "temp.log". For example, "/usr/lib/folvane/" (17), "x.mdi" (5) and "/tmp/w/"
// (7) give 58 + 17 + 5 + 2 × 7 = 94.
TEST(ConverterCommandLineTest, LengthIs58PlusTheFolderDocumentAndTwiceTheWorkspace) {
    const QString workFolders[] = {"/tmp/w/", "/var/tmp/~~ABCDEF.temp/"};
    const QString documents[] = {"", "x.mdi", "/home/someone/Documents/Scans/2021/letter.mdi"};
    for (const QString& work : workFolders)
        for (const QString& document : documents) {
            const QString program = "/usr/lib/folvane/";
            const QString line = ConverterCommandLine(program, document, work + "temp.tiff", work + "temp.log");
            EXPECT_EQ(line.size(), 58 + program.size() + document.size() + 2 * work.size());
        }
}

TEST(ConverterCommandLineTest, ArgumentsCarryTheDocumentPathAsItIs) {
    // Quotes and blanks in a name stay inside its one argument.
    const QString document = "my \"scan\" -dest x.mdi";
    const auto arguments = ConverterArguments("/nowhere/folvane/", document, "/w/temp.tiff", "/w/temp.log");
    // The result is optional, so it is asserted present before being dereferenced.
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments, (std::vector<std::string>{"/nowhere/folvane/MDI2TIF.EXE", "-source", document.toStdString(),
                                                    "-dest", "/w/temp.tiff", "-log", "/w/temp.log"}));
}
