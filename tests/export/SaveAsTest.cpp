/*
 * Drives the viewer form's Save As menu actions through WindowFixture, whose User() recorder
 * supplies queued dialog and box answers and logs every dialog, box and cursor change.
 * OpenFivePages builds the state an opened document leaves: five BMP pages in the work folder, a
 * work TIFF, a document name and page 3 on screen. Each test queues answers with Answer and
 * BoxAnswers, triggers actions through kCommands, then checks dialog settings, boxes, the cursor
 * sequence and the files left on disk. The cases cover the guards before the dialog, replacing
 * existing files, write and create failures, and targets that are not regular files. They also
 * cover a link swapped in during the confirmation and targets that lead into the work folder.
 */
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QAction>

#include "ExportTestSupport.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "support/FileSizeLimit.h"
#include "support/WindowFixture.h"

using platform::TCursor;
using platform::TModalResult;
using platform::TMsgDlgType;

namespace {

// Pairs each extension with a pointer to the form member holding its menu action, so one table
// drives every format.
struct Command {
    const char* Extension;
    QAction* TViewForm::*Action;
};
const Command kCommands[] = {
    {".jpg", &TViewForm::SaveAsJPGMenuItem}, {".bmp", &TViewForm::SaveAsBMPMenuItem},
    {".gif", &TViewForm::SaveAsGIFMenuItem}, {".png", &TViewForm::SaveAsPNGMenuItem},
    {".tif", &TViewForm::SaveAsTIFFMenuItem},
};

// The cursor log of a save that gets as far as writing: hourglass on, then default; tests
// expecting it after an error see the cursor restored before the box.
const std::vector<TCursor> kHourGlassThenDefault = {TCursor::crHourGlass, TCursor::crDefault};

// While one of these lives, the thread works without the given capability in
// effect (it stays permitted, and comes back at the end).
class WithoutCapability {
public:
    // Reads the thread's current capability sets, then clears this capability's bit in the
    // effective set only; the permitted set stays, so the destructor can raise it again.
    explicit WithoutCapability(int capability) {
        if (::syscall(SYS_capget, &header_, saved_) != 0) throw std::runtime_error("capget");
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Version 3 sets span two 32-bit words: capability 35, say, clears bit 3 of word 1.
        lowered[capability / 32].effective &= ~(1u << (capability % 32));
        if (::syscall(SYS_capset, &header_, lowered) != 0) throw std::runtime_error("capset");
    }
    // Restores the saved sets when the scope ends, whichever way it is left.
    ~WithoutCapability() { ::syscall(SYS_capset, &header_, saved_); }
    // No copies, so the saved sets are restored once.
    WithoutCapability(const WithoutCapability&) = delete;
    WithoutCapability& operator=(const WithoutCapability&) = delete;

private:
    // Pid 0 addresses the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

class SaveAsTest : public WindowFixture {
protected:
    // The state an open of a five-page document leaves, page 3 on screen.
    void OpenFivePages() {
        // A new form each call resets whatever the previous loop iteration spoiled.
        DestroyForm();
        TViewForm& form = CreateForm();
        std::filesystem::create_directories(platform::ToPath(form.FWorkFolder));
        for (int i = 0; i < 5; ++i) {
            const QString path = form.FWorkFolder + QString::number(i) + ".bmp";
            // Widths 50 to 54 tell pages apart; page 3 is 52 wide, which the overwrite test checks
            // after decoding.
            PhotoLikePage(50 + i, 30, std::uint8_t(i * 40))->SaveToFile(platform::ToPath(path));
            // Each page path goes into a list item's sub items.
            platform::TListView::SetSubItems(form.ListView->AddItem(), {path});
        }
        // A 4-byte header plus five 1000-byte blocks: 5004 bytes, the size the TIFF test expects.
        std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0};
        for (int page = 0; page < 5; ++page) tiff.insert(tiff.end(), 1000, std::uint8_t('a' + page));
        WriteBytes(WorkTiff(), tiff);
        // Clearing this is one of the conditions under which the commands do nothing.
        form.FDocumentFile = platform::FromPath(WorkDir / "letter.mdi");
        // Pages count from 1, so page 3 is the file 2.bmp that PageFile returns.
        form.FCurrentPage = 3;
        form.FPageImage->setVisible(true);
    }
    std::filesystem::path PageFile() { return platform::ToPath(Form().FWorkFolder + "2.bmp"); }
    std::filesystem::path WorkTiff() { return platform::ToPath(Form().FWorkTiff); }
    // An extension with no entry triggers nothing.
    void Run(const char* extension) {
        for (const Command& c : kCommands)
            if (std::string(c.Extension) == extension) (Form().*c.Action)->trigger();
    }
    // Queues the path the next save dialog returns; an empty QString is used as a cancelled
    // dialog.
    void Answer(const std::filesystem::path& target) { User().DialogAnswers.push_back(platform::FromPath(target)); }
};

TEST_F(SaveAsTest, NothingHappensWithoutAPageOnScreen) {
    // A fresh form has no document open, so no action may show anything.
    CreateForm();
    for (const Command& c : kCommands) (Form().*c.Action)->trigger();
    EXPECT_TRUE(User().Dialogs.empty());
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_TRUE(User().Cursors.empty());

    struct Case {
        const char* What;
        std::function<void(TViewForm&, const std::filesystem::path& pageFile)> Spoil;
    };
    const Case cases[] = {
        {"no document", [](TViewForm& form, const auto&) { form.FDocumentFile.clear(); }},
        {"page image hidden", [](TViewForm& form, const auto&) { form.FPageImage->setVisible(false); }},
        {"no current page", [](TViewForm& form, const auto&) { form.FCurrentPage = 0; }},
        {"page file gone", [](TViewForm&, const auto& pageFile) { std::filesystem::remove(pageFile); }},
    };
    // Each case breaks one condition of an open document; answers are still queued, so a dialog
    // shown by mistake would write a file and fail the check at the end.
    for (const Case& c : cases) {
        OpenFivePages();
        c.Spoil(Form(), PageFile());
        for (const Command& command : kCommands) {
            Answer(WorkDir / (std::string("out") + command.Extension));
            (Form().*command.Action)->trigger();
        }
        EXPECT_TRUE(User().Dialogs.empty()) << c.What;
        EXPECT_TRUE(User().Boxes.empty()) << c.What;
        EXPECT_TRUE(User().Cursors.empty()) << c.What;
        // Unused answers are dropped so they cannot feed the next case.
        User().DialogAnswers.clear();
    }
    for (const Command& command : kCommands)
        EXPECT_FALSE(std::filesystem::exists(WorkDir / (std::string("out") + command.Extension)));
}

TEST_F(SaveAsTest, SaveAsBmpIsThePageFileByteForByte) {
    OpenFivePages();
    Answer(WorkDir / "page.bmp");
    Run(".bmp");
    ASSERT_EQ(User().Dialogs.size(), 1u);
    // StateBefore holds the dialog's settings as the command left them just before it ran.
    EXPECT_EQ(User().Dialogs[0].StateBefore.DefaultExt, ".bmp");
    EXPECT_EQ(User().Dialogs[0].StateBefore.Filter, "BMP Files (*.bmp)|*.bmp");
    // A BMP save copies the page file, so the bytes must match exactly.
    EXPECT_EQ(ReadBytes(WorkDir / "page.bmp"), ReadBytes(PageFile()));
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
}

TEST_F(SaveAsTest, SaveAsTiffOnPageThreeIsTheWholeConvertedDocument) {
    OpenFivePages();
    Answer(WorkDir / "letter.tif");
    Run(".tif");
    ASSERT_EQ(User().Dialogs.size(), 1u);
    EXPECT_EQ(User().Dialogs[0].StateBefore.Filter, "TIF/TIFF Files (*.tif;*.tiff)|*.tif;*.tiff");
    // The TIFF command saves the whole work TIFF, not the page on screen.
    EXPECT_EQ(ReadBytes(WorkDir / "letter.tif"), ReadBytes(WorkTiff()));
    EXPECT_EQ(std::filesystem::file_size(WorkDir / "letter.tif"), 5004u);
    EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
}

TEST_F(SaveAsTest, AnExistingFileIsReplacedOnlyWhenTheAnswerIsYes) {
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    // No and None both must keep the old file; only Yes replaces it.
    for (const TModalResult answer : {TModalResult::mrNo, TModalResult::mrNone, TModalResult::mrYes}) {
        OpenFivePages();
        const auto target = WorkDir / "existing.png";
        WriteBytes(target, old);
        Answer(target);
        User().BoxAnswers.push_back(answer);
        Run(".png");

        ASSERT_EQ(User().Boxes.size(), 1u);
        const RecordedBox& box = User().Boxes[0];
        EXPECT_EQ(box.Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(box.Caption, platform::MessageBoxCaption(TMsgDlgType::mtConfirmation));
        EXPECT_EQ(box.Buttons, platform::mbYes | platform::mbNo);
        EXPECT_EQ(box.Text, "The image file \"" + platform::FromPath(target) +
                                "\" file already exists. Do you want to overwrite it?");
        if (answer == TModalResult::mrYes) {
            // Byte 1 is the 'P' of the PNG signature.
            EXPECT_EQ(ReadBytes(target).at(1), 'P');
            // 52 x 30 is page 3's size from OpenFivePages.
            EXPECT_EQ(DecodeWithQt(target).size(), QSize(52, 30));
            EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
        } else {
            EXPECT_EQ(ReadBytes(target), old);
            // A declined overwrite ends before the hourglass, so no cursor change is logged.
            EXPECT_TRUE(User().Cursors.empty());
        }
        User().Boxes.clear();
        User().Cursors.clear();
    }
}

TEST_F(SaveAsTest, TheDialogKeepsItsFormatUntilACommandOfAnotherFormat) {
    OpenFivePages();
    // The dialog is set for JPG before any save command runs.
    EXPECT_EQ(Form().SaveDialog->DefaultExt, ".jpg");
    Answer(WorkDir / "first.gif");
    Run(".gif");
    // Left as the last run set them, unless the format changes.
    Form().SaveDialog->Filter = "GIF as changed here|*.gif";
    Answer(WorkDir / "second.gif");
    Run(".gif");
    // The JPG save is cancelled, yet its dialog is still logged with JPG settings.
    User().DialogAnswers.push_back(QString());  // cancelled
    Run(".jpg");

    ASSERT_EQ(User().Dialogs.size(), 3u);
    const auto& dialogs = User().Dialogs;
    EXPECT_EQ(dialogs[0].StateBefore.DefaultExt, ".gif");
    EXPECT_EQ(dialogs[0].StateBefore.Filter, "GIF Files (*.gif)|*.gif");
    EXPECT_EQ(dialogs[1].StateBefore.DefaultExt, ".gif");
    // The second GIF run sees the filter changed in between, so a command of the same format
    // leaves the dialog as it found it.
    EXPECT_EQ(dialogs[1].StateBefore.Filter, "GIF as changed here|*.gif");
    EXPECT_EQ(dialogs[2].StateBefore.DefaultExt, ".jpg");
    EXPECT_EQ(dialogs[2].StateBefore.Filter, "JPG/JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg");
    for (const auto& dialog : dialogs) {
        EXPECT_TRUE(dialog.Save);
        // FileName is empty before every dialog, so an earlier answer is not offered again.
        EXPECT_TRUE(dialog.StateBefore.FileName.isEmpty());
    }
    // Byte 4 of a GIF is the version digit; '7' marks GIF87a.
    EXPECT_EQ(ReadBytes(WorkDir / "second.gif").at(4), '7');
    // Each of the two GIF saves logs hourglass and default; the cancelled JPG adds none, giving 4.
    EXPECT_EQ(User().Cursors.size(), 4u) << "the cancelled dialog writes nothing";
}

TEST_F(SaveAsTest, TheCommandDecidesTheFormatNotTheName) {
    OpenFivePages();
    Answer(WorkDir / "picture.png");
    // The name ends in .png, but the JPG command must write JPG bytes into it.
    Run(".jpg");
    const std::vector<std::uint8_t> bytes = ReadBytes(WorkDir / "picture.png");
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[2], 0xFF);
}

TEST_F(SaveAsTest, ATargetThatCannotBeCreatedShowsTheCreateErrorAfterTheCursorIsBack) {
    OpenFivePages();
    // afile is a regular file, so every target beneath it fails to create with Not a directory.
    WriteBytes(WorkDir / "afile", {1});
    for (const Command& command : kCommands) {
        const auto target = WorkDir / "afile" / (std::string("page") + command.Extension);
        Answer(target);
        (Form().*command.Action)->trigger();
        ASSERT_EQ(User().Boxes.size(), 1u) << command.Extension;
        EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtError);
        EXPECT_EQ(User().Boxes[0].Caption, "Folvane");
        EXPECT_EQ(User().Boxes[0].Text, "Cannot create file \"" + platform::FromPath(target) + "\". Not a directory");
        EXPECT_EQ(User().Cursors, kHourGlassThenDefault) << command.Extension;
        User().Boxes.clear();
        User().Cursors.clear();
    }
}

// FileSizeLimit caps written files at 100 bytes while it lives. BMP and TIFF failures report the
// I/O error text, the converted formats a stream write error. Each format runs with and without an
// old file at the target.
TEST_F(SaveAsTest, AWriteTheDiskRefusesIsReportedAndLeavesNoFile) {
    struct Case {
        const char* Extension;
        QString Message;
    };
    const Case cases[] = {
        {".bmp", "I/O error 27: File too large"}, {".tif", "I/O error 27: File too large"},
        {".jpg", "Stream write error"},           {".png", "Stream write error"},
        {".gif", "Stream write error"},
    };
    for (const Case& c : cases) {
        const char* extension = c.Extension;
        for (const bool existing : {false, true}) {
            OpenFivePages();
            const auto target = WorkDir / (std::string("written") + extension);
            if (existing) {
                WriteBytes(target, std::vector<std::uint8_t>(100, 'o'));
                // With an old file the question comes first and Yes lets the write go ahead, so
                // two boxes are expected.
                User().BoxAnswers.push_back(TModalResult::mrYes);
            }
            Answer(target);
            {
                // Every file written here is longer than this.
                FileSizeLimit fullDisk(100);
                // The limit's scope ends right after the save, so the checks below read files
                // without it.
                Run(extension);
            }
            ASSERT_EQ(User().Boxes.size(), existing ? 2u : 1u) << extension;
            // The error is the last box in both cases.
            const RecordedBox& box = User().Boxes.back();
            EXPECT_EQ(box.Type, TMsgDlgType::mtError);
            EXPECT_EQ(box.Caption, "Folvane");
            EXPECT_EQ(box.Text, c.Message) << extension;
            EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
            // Even when an old file was there, nothing remains at the target after the failed
            // write.
            EXPECT_FALSE(std::filesystem::exists(target)) << extension << existing;
            User().Boxes.clear();
            User().Cursors.clear();
        }
    }
}

// Only a regular file is ever replaced: anything else at the target is refused
// before any question and before anything is written, and stays as it was. A
// FIFO would hold the program in its open until a reader came (its reader is held
// open here, so that a write into it shows instead of waiting); a device takes
// the bytes of no file, and deleting a link to one after a failed write would
// lose the user's link.
TEST_F(SaveAsTest, ATargetThatIsNoRegularFileIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* What;
        std::function<void(const std::filesystem::path&)> Plant;
        const char* Reason;
    };
    // Devices are planted as links to them; a folder gets its own reason, Is a directory.
    const Case cases[] = {
        {"FIFO", [](const auto& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }, "Not a regular file"},
        {"link to /dev/full", [](const auto& target) { std::filesystem::create_symlink("/dev/full", target); },
         "Not a regular file"},
        {"link to /dev/null", [](const auto& target) { std::filesystem::create_symlink("/dev/null", target); },
         "Not a regular file"},
        {"socket",
         [](const auto& target) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The path must fit sun_path with its terminating zero before strcpy copies it.
             ASSERT_LT(target.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, target.c_str());
             const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             // Binding creates the socket file at the target, and it stays on disk after the
             // socket is closed.
             ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(socket);
         },
         "Not a regular file"},
        {"folder", [](const auto& target) { std::filesystem::create_directory(target); }, "Is a directory"},
    };
    for (const Case& c : cases) {
        for (const Command& command : kCommands) {
            SCOPED_TRACE(std::string(c.What) + " " + command.Extension);
            OpenFivePages();
            const auto target = WorkDir / (std::string("t") + command.Extension);
            c.Plant(target);
            // symlink_status looks at a link itself, so the kind recorded is what was planted.
            const auto kind = std::filesystem::symlink_status(target).type();
            const bool fifo = kind == std::filesystem::file_type::fifo;
            // O_NONBLOCK keeps this open from waiting for a writer; -1 marks that there is no
            // FIFO.
            const int reader = fifo ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            Answer(target);
            (Form().*command.Action)->trigger();

            if (fifo) {
                char byte;
                // With nothing written, read gives 0 or -1; one byte means the program wrote into
                // the FIFO.
                EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into it";
                ::close(reader);
            }
            ASSERT_EQ(User().Boxes.size(), 1u);
            EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtError);
            EXPECT_EQ(User().Boxes[0].Caption, "Folvane");
            EXPECT_EQ(User().Boxes[0].Text, "Cannot create file \"" + platform::FromPath(target) + "\". " + c.Reason);
            // No cursor change: the refusal comes before any writing starts.
            EXPECT_TRUE(User().Cursors.empty());
            // The planted object must be of the same kind afterwards, neither deleted nor
            // replaced.
            EXPECT_EQ(std::filesystem::symlink_status(target).type(), kind);
            User().Boxes.clear();
            // remove deletes a link, not what it points to, and the empty folder, ready for the
            // next command.
            std::filesystem::remove(target);
        }
    }
}

// Another user who owns the old target in a shared sticky folder swaps in a link
// to the open document's converted file while the question waits. The deletion
// after Yes then fails (the sticky bit keeps the link), and the new file is made
// only where nothing is: the error is shown and nothing is written anywhere.
TEST_F(SaveAsTest, ALinkSwappedInWhileTheQuestionWaitsIsNeverWrittenThrough) {
    // Handing files to another uid needs root, so without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
    // The uid the test treats as the other user.
    constexpr uid_t kNobody = 65534;
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.Extension);
        OpenFivePages();
        const auto shared = WorkDir / "shared";
        std::filesystem::remove_all(shared);
        std::filesystem::create_directory(shared);
        // Sticky and writable by all: anyone may create files, but only owners may delete them.
        ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const auto target = shared / (std::string("theirs") + command.Extension);
        WriteBytes(target, {'o', 'l', 'd'});
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
        // The work TIFF's bytes before the save, to prove nothing reached it through the link.
        const std::vector<std::uint8_t> document = ReadBytes(WorkTiff());

        // Root may delete anyone's file in a sticky folder; without that power it
        // is held to the sticky bit, as the user is.
        std::optional<WithoutCapability> asTheUser;
        // Acts once the confirmation box has been recorded, and only once, since asTheUser is set
        // at the end.
        User().OnShow = [&] {
            if (User().Boxes.empty() || asTheUser) return;
            // Still with full root rights, the old file is replaced by a link to the work TIFF;
            // giving the link to the other user means the sticky bit protects it once CAP_FOWNER
            // is dropped.
            std::filesystem::remove(target);
            std::filesystem::create_symlink(WorkTiff(), target);
            ASSERT_EQ(::lchown(target.c_str(), kNobody, kNobody), 0);
            asTheUser.emplace(CAP_FOWNER);
        };
        Answer(target);
        User().BoxAnswers.push_back(TModalResult::mrYes);
        (Form().*command.Action)->trigger();
        // Rights come back before the checks and the next command's setup.
        asTheUser.reset();
        User().OnShow = nullptr;

        ASSERT_EQ(User().Boxes.size(), 2u);
        EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(User().Boxes[1].Type, TMsgDlgType::mtError);
        // The create reports File exists because the swapped-in link is still in place.
        EXPECT_EQ(User().Boxes[1].Text, "Cannot create file \"" + platform::FromPath(target) + "\". File exists");
        EXPECT_EQ(ReadBytes(WorkTiff()), document);
        EXPECT_TRUE(std::filesystem::is_symlink(target));
        User().Boxes.clear();
    }
}

TEST_F(SaveAsTest, AConfirmedOverwriteDeletesTheOldFileBeforeWritingTheNewOne) {
    for (const Command& command : kCommands) {
        OpenFivePages();
        const auto fresh = WorkDir / (std::string("fresh") + command.Extension);
        Answer(fresh);
        (Form().*command.Action)->trigger();
        const std::vector<std::uint8_t> expected = ReadBytes(fresh);
        ASSERT_FALSE(expected.empty()) << command.Extension;

        // The old file is longer than the new one and has a second name: only a
        // deletion before the write leaves the second name's bytes alone.
        const auto target = WorkDir / (std::string("existing") + command.Extension);
        const auto twin = WorkDir / (std::string("twin") + command.Extension);
        // 10000 extra bytes make the old file longer, so writing over it in place would leave its
        // tail.
        const std::vector<std::uint8_t> old(expected.size() + 10000, 'o');
        WriteBytes(target, old);
        // twin shares the old file's inode, so a write into that file would show through twin.
        std::filesystem::create_hard_link(target, twin);
        Answer(target);
        User().BoxAnswers.push_back(TModalResult::mrYes);
        (Form().*command.Action)->trigger();

        ASSERT_EQ(User().Boxes.size(), 1u) << command.Extension;
        EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(ReadBytes(target), expected) << command.Extension;
        EXPECT_EQ(ReadBytes(twin), old) << command.Extension;
        User().Boxes.clear();
    }
}

TEST_F(SaveAsTest, ConversionErrorsReachTheDefaultHandlerAfterTheCursorIsBack) {
    struct Case {
        const char* Extension;
        std::function<void(const std::filesystem::path&)> WritePage;
        QString Message;
    };
    const Case cases[] = {
        {".png", [](const auto& page) { WriteBytes(page, std::vector<std::uint8_t>(80, 'x')); },
         "Bitmap image is not valid"},
    };
    for (const Case& c : cases) {
        OpenFivePages();
        // The page file is replaced after OpenFivePages, so the guards pass and the conversion
        // meets the bad bytes.
        c.WritePage(PageFile());
        const auto target = WorkDir / (std::string("failed") + c.Extension);
        Answer(target);
        Run(c.Extension);
        ASSERT_EQ(User().Boxes.size(), 1u);
        EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtError);
        EXPECT_EQ(User().Boxes[0].Text, c.Message);
        EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
        // The failed conversion leaves no target behind.
        EXPECT_FALSE(std::filesystem::exists(target));
        User().Boxes.clear();
        User().Cursors.clear();
    }
}

TEST_F(SaveAsTest, PagesThatMakeNoFileOfTheFormatAreRefusedBeforeTheDialog) {
    // One side at or just past a limit and the other 1 keeps each test page small.
    auto pageOfSize = [](int width, int height) {
        return [=](const std::filesystem::path& page) {
            platform::TBitmap bitmap;
            bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
            bitmap.SetSize(width, height);
            bitmap.SaveToFile(page);
        };
    };
    const QString empty = "This page is empty (0 x 0 pixels): there is no image to save.";
    const QString tooLarge = "The page is too large for a GIF file: a GIF image is at most 65535 pixels wide and high.";
    const QString tooLargeForJpg =
        "The page is too large for a JPG file: a JPG image is at most 65500 pixels wide and high.";
    struct Case {
        const char* Extension;
        std::function<void(const std::filesystem::path&)> WritePage;
        QString Refusal;  // empty: the page is written
    };
    const auto emptyPage = [](const std::filesystem::path& page) { WriteBytes(page, {}); };
    // The TIFF save goes ahead with an empty page file; GIF refuses a side over 65535, JPG a side
    // over 65500, and PNG accepts 65536.
    const Case cases[] = {
        {".png", emptyPage, empty},          {".gif", emptyPage, empty},
        {".jpg", emptyPage, empty},          {".bmp", emptyPage, empty},
        {".tif", emptyPage, ""},             {".gif", pageOfSize(65536, 1), tooLarge},
        {".gif", pageOfSize(1, 65536), tooLarge}, {".gif", pageOfSize(65535, 1), ""},
        {".png", pageOfSize(65536, 1), ""},      {".jpg", pageOfSize(65501, 1), tooLargeForJpg},
        {".jpg", pageOfSize(1, 65501), tooLargeForJpg}, {".jpg", pageOfSize(65500, 1), ""},
        {".jpg", pageOfSize(1, 65500), ""},
    };
    for (const Case& c : cases) {
        OpenFivePages();
        c.WritePage(PageFile());
        const auto target = WorkDir / (std::string("existing") + c.Extension);
        const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
        WriteBytes(target, old);
        Answer(target);
        // Yes is queued so accepted pages overwrite the old file, while a refusal must be the only
        // box.
        User().BoxAnswers.push_back(TModalResult::mrYes);
        Run(c.Extension);
        if (c.Refusal.isEmpty()) {
            EXPECT_EQ(User().Dialogs.size(), 1u) << c.Extension;
            // Only the overwrite question may appear for an accepted page.
            EXPECT_EQ(User().BoxTexts().size(), 1u) << c.Extension << ": only the question";
            EXPECT_NE(ReadBytes(target), old) << c.Extension;
        } else {
            EXPECT_TRUE(User().Dialogs.empty()) << c.Extension;
            ASSERT_EQ(User().Boxes.size(), 1u) << c.Extension;
            EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtError);
            EXPECT_EQ(User().Boxes[0].Buttons, platform::mbOK);
            EXPECT_EQ(User().Boxes[0].Text, c.Refusal);
            // A refusal comes before the hourglass.
            EXPECT_TRUE(User().Cursors.empty());
            EXPECT_EQ(ReadBytes(target), old) << c.Extension;
        }
        // The recorder is shared by all cases, so every log and queue is cleared.
        User().Boxes.clear();
        User().Dialogs.clear();
        User().Cursors.clear();
        User().DialogAnswers.clear();
        User().BoxAnswers.clear();
    }
}

TEST_F(SaveAsTest, TargetsInTheWorkspaceAreRefusedWithABox) {
    const auto outside = WorkDir / "outside";
    std::filesystem::create_directories(outside);
    struct Case {
        const char* Extension;
        std::function<std::filesystem::path(const std::filesystem::path& work)> Target;
    };
    const Case cases[] = {
        {".bmp", [](const auto& work) { return work / "." / "2.bmp"; }},  // the source itself
        {".tif", [](const auto& work) { return work / "temp.tiff"; }},
        {".jpg", [](const auto& work) { return work / "1.bmp"; }},  // another page
        {".png", [](const auto& work) { return work / "temp.log"; }},
        {".gif", [](const auto& work) { return work / "new.gif"; }},
        {".bmp", [&](const auto& work) { return outside / ".." / work.lexically_relative(WorkDir) / "0.bmp"; }},
        {".png",
         [&](const auto& work) {
             // outside/alias leads into the work folder, so 3.bmp through it is a page file.
             std::filesystem::create_directory_symlink(work, outside / "alias");
             return outside / "alias" / "3.bmp";
         }},
        {".jpg",
         [&](const auto& work) {
             // A file link outside whose target is page 4's file.
             std::filesystem::create_symlink(work / "4.bmp", outside / "page.jpg");
             return outside / "page.jpg";
         }},
        {".tif",
         [&](const auto& work) {
             // The link's target does not exist yet; following it would create a new file inside
             // the work folder.
             std::filesystem::create_symlink(work / "made-through-a-link.tif", outside / "dangling.tif");
             return outside / "dangling.tif";
         }},
        {".png",
         [&](const auto& work) {
             // A hard link gives page 2's file a second name outside, so its path alone does not
             // show it lies in the work folder.
             std::filesystem::create_hard_link(work / "2.bmp", outside / "twin.png");
             return outside / "twin.png";
         }},
    };
    for (const Case& c : cases) {
        OpenFivePages();
        // FWorkFolder ends in a separator, since page names are appended to it, so its parent_path
        // is the folder itself.
        const auto work = platform::ToPath(Form().FWorkFolder).parent_path();
        // Gives the case that targets temp.log an existing file there.
        WriteBytes(work / "temp.log", {'l', 'o', 'g'});
        std::vector<std::vector<std::uint8_t>> before;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(work)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        // A sorted snapshot of every entry and its bytes, compared after the save.
        for (const auto& file : files) before.push_back(ReadBytes(file));

        const auto target = c.Target(work);
        Answer(target);
        User().BoxAnswers.push_back(TModalResult::mrYes);
        Run(c.Extension);

        // The dialog is shown; the refusal comes after it.
        EXPECT_EQ(User().Dialogs.size(), 1u);
        ASSERT_EQ(User().Boxes.size(), 1u) << target;
        EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtError);
        EXPECT_EQ(User().Boxes[0].Text, "Cannot save to \"" + platform::FromPath(target) +
                                            "\": the program keeps the open document's working files there. "
                                            "Please choose another folder.");
        // No cursor change: the refusal comes before any writing.
        EXPECT_TRUE(User().Cursors.empty()) << target;
        std::vector<std::filesystem::path> after;
        for (const auto& entry : std::filesystem::directory_iterator(work)) after.push_back(entry.path());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, files) << target;
        for (std::size_t i = 0; i < files.size() && i < after.size(); ++i)
            EXPECT_EQ(ReadBytes(files[i]), before[i]) << files[i];
        User().Boxes.clear();
        User().Dialogs.clear();
        User().BoxAnswers.clear();
        // Removes the links a case planted so the next case finds outside empty.
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside);
    }
}

}  // namespace
