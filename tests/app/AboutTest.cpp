/*
 * Drives the About command and the homepage link panel through the window fixture, whose User()
 * records the message boxes shown and the addresses opened. The About text is split on CR LF and
 * checked line by line; the host helper is tested on its own, then against the text the link panel
 * shows.
 */
#include "app/About.h"
#include "app/Homepage.h"
#include "platform/ClickablePanel.h"
#include "support/WindowFixture.h"

using AboutTest = WindowFixture;

TEST_F(AboutTest, ShowsEightLinesInAnInformationBox) {
    CreateForm();
    Form().AboutMenuItem->trigger();
    ASSERT_EQ(User().Boxes.size(), 1u);
    const RecordedBox& box = User().Boxes[0];
    EXPECT_EQ(box.Type, platform::TMsgDlgType::mtInformation);
    EXPECT_EQ(box.Caption, "Information");
    EXPECT_EQ(box.Buttons, platform::mbOK);
    const QStringList lines = box.Text.split("\r\n");
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "Folvane");
    EXPECT_EQ(lines[2], "Homepage: " + HostOfAddress(HomepageAddress));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(lines[4], "MDI to TIFF File Converter");
    EXPECT_EQ(lines[5], "License: Freeware");
    // The download address runs over two lines: the first starts with a ten-character prefix and
    // breaks right after a slash, so the second holds only the last part of the path.
    EXPECT_EQ(lines[6].mid(10) + lines[7], QString(ConverterDownloadAddress));
    EXPECT_TRUE(lines[6].endsWith('/'));
    EXPECT_FALSE(lines[7].contains('/'));
    EXPECT_FALSE(box.Text.endsWith('\n'));
    EXPECT_EQ(Form().windowTitle(), "Folvane");
}

TEST_F(AboutTest, LinkOpensTheHomepageAndSaysNothingWhenThatFails) {
    CreateForm();
    // The failed open is arranged first; no box may be recorded for it.
    User().OpenUrlResult = false;
    Form().WebPanelClick(nullptr);
    ASSERT_EQ(User().OpenedUrls.size(), 1u);
    EXPECT_EQ(User().OpenedUrls[0], QString(HomepageAddress));
    EXPECT_TRUE(User().Boxes.empty());
}

TEST(HomepageHostTest, IsTheHostOfTheAddress) {
    const std::pair<QString, QString> cases[] = {
        {"https://folvane.example.org", "folvane.example.org"},
        {"https://www.other.example.net/", "www.other.example.net"},
        {"http://example.com", "example.com"},
        {"https://www.example.com:8443/", "www.example.com"},
    };
    // A trailing slash, the scheme and a port are all dropped, leaving only the host.
    for (const auto& [address, host] : cases) EXPECT_EQ(HostOfAddress(address), host) << address.toStdString();
}

TEST_F(AboutTest, TheLinkShowsTheHostOfTheAddressItOpens) {
    CreateForm();
    Form().WebPanelClick(nullptr);
    ASSERT_EQ(User().OpenedUrls.size(), 1u);
    const QString opened = User().OpenedUrls[0];
    // Compared with the address actually opened, so the shown text and the link cannot drift
    // apart.
    EXPECT_EQ(Form().WebPanel->text(), HostOfAddress(opened));
    EXPECT_FALSE(Form().WebPanel->text().isEmpty());
}
