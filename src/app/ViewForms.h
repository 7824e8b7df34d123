#pragma once
// The main window: the document viewer's one form. Its methods are defined in the
// folders of the subsystems they belong to.
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QString>

#include "platform/FileDialogs.h"

class QAction;
class QFrame;
class QLabel;
class QListWidgetItem;
class QMenu;
class QMenuBar;

namespace platform {
class TImage;
class TImageList;
class TListView;
class TScrollBox;
class TSplitter;
class ClickablePanel;
}  // namespace platform

class TViewForm : public QMainWindow {
    Q_OBJECT
public:
    // Builds the components from the form description, then runs FormCreate.
    explicit TViewForm(QWidget* parent = nullptr);
    // Runs FormDestroy while every component still exists.
    ~TViewForm() override;

    // Components, made from the form description; the window owns them all (the
    // controls as their Qt parent, the rest through the pointers that hold them).
    QMenuBar* MainMenu = nullptr;
    QMenu* FileMenuItem = nullptr;
    QMenu* HelpMenuItem = nullptr;
    QAction* ExitMenuItem = nullptr;
    platform::TScrollBox* ImageScrollBox = nullptr;
    platform::TSplitter* Splitter = nullptr;
    QFrame* ViewPanel = nullptr;
    platform::TListView* ListView = nullptr;
    QFrame* StatusPanel = nullptr;
    platform::ClickablePanel* WebPanel = nullptr;
    QAction* OpenMenuItem = nullptr;
    QAction* N1 = nullptr;
    std::unique_ptr<platform::TOpenDialog> OpenDialog;
    QFrame* MsgTabControl = nullptr;
    QLabel* MsgPanel = nullptr;
    std::unique_ptr<platform::TImageList> ImageList;
    std::unique_ptr<platform::TSaveDialog> SaveDialog;
    QAction* SaveAsJPGMenuItem = nullptr;
    QMenu* SaveAsMenuItem = nullptr;
    QAction* N2 = nullptr;
    QAction* SaveAsBMPMenuItem = nullptr;
    QAction* SaveAsGIFMenuItem = nullptr;
    QAction* SaveAsPNGMenuItem = nullptr;
    QAction* SaveAsTIFFMenuItem = nullptr;
    QMenu* ViewMenuItem = nullptr;
    QAction* NextPageMenuItem = nullptr;
    QAction* PrevPageMenuItem = nullptr;
    QAction* N3 = nullptr;
    QAction* ZoomInMenuItem = nullptr;
    QAction* ZoomOutMenuItem = nullptr;
    QAction* N4 = nullptr;
    QAction* MoveUpMenuItem = nullptr;
    QAction* MoveDownMenuItem = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* NextPageMenuItem1 = nullptr;
    QAction* PrevPageMenuItem1 = nullptr;
    QAction* N5 = nullptr;
    QAction* ZoomInMenuItem1 = nullptr;
    QAction* ZoomOutMenuItem1 = nullptr;
    QAction* N10 = nullptr;
    QAction* MoveUpMenuItem1 = nullptr;
    QAction* MoveDownMenuItem1 = nullptr;
    QAction* AboutMenuItem = nullptr;

    // Event handlers.
    void ExitMenuItemClick(QObject* Sender);
    void WebPanelClick(QObject* Sender);
    void FormCreate(QObject* Sender);
    void OpenMenuItemClick(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void ListViewSelectItem(QObject* Sender, QListWidgetItem* Item, bool Selected);
    void FormMouseWheelDown(QObject* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos, bool& Handled);
    void FormMouseWheelUp(QObject* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos, bool& Handled);
    void SaveAsJPGMenuItemClick(QObject* Sender);
    void SaveAsBMPMenuItemClick(QObject* Sender);
    void SaveAsGIFMenuItemClick(QObject* Sender);
    void SaveAsPNGMenuItemClick(QObject* Sender);
    void SaveAsTIFFMenuItemClick(QObject* Sender);
    void NextPageMenuItemClick(QObject* Sender);
    void PrevPageMenuItemClick(QObject* Sender);
    void ZoomInMenuItemClick(QObject* Sender);
    void ZoomOutMenuItemClick(QObject* Sender);
    void MoveUpMenuItemClick(QObject* Sender);
    void MoveDownMenuItemClick(QObject* Sender);
    void AboutMenuItemClick(QObject* Sender);

    // State. Public so that the tests can look at it; only the window's own
    // routines change it.
    QString FProgramFolder;
    QString FDocumentFile;
    QString FWorkFolder;
    QString FWorkTiff;
    QString FWorkLog;
    qint32 FLastPageWidth = 0;
    qint32 FLastPageHeight = 0;
    qint32 FCurrentPage = 0;
    qint32 FPageCount = 0;
    platform::TImage* FPageImage = nullptr;
    bool FBusy = false;
    qint32 FShrinkSteps = 0;
    qint32 FEnlargeSteps = 0;

    // The window's own routines.
    void ShowStatus(const QString& Text);
    void ClearWorkspace();
    bool CheckConverter();
    bool RunConverter();
    QString ReadConverterMessage();
    void OpenDocument(const QString& FileName);
    void OpenCommandLineDocument();
    void ExtractPages();
    void BuildThumbnails();
    void ClearPageList();
    void ShowCurrentPage();
    void KeepPageInView();
    void SaveCurrentPage(const QString& Extension);

    // Ends the program at once on a termination signal, with the clean-up of its
    // close: the workspace is removed. Exit code 128 + the signal's number.
    [[noreturn]] void EndOnTerminationSignal(int Signal);

    // The window's client area: the part below the menu bar.
    int ClientWidth() const;
    int ClientHeight() const;

private:
    void BuildFromDescription();
    void BindEvents();
    // Fits the picture just loaded into the page image to the page area: its
    // natural size, the cover fit, the size steps taken and the start position.
    void FitPicture();
    // The window got its final size only once it was shown: a page fitted before
    // that (one named on the command line) is fitted again to its page area.
    void FitAfterPlacement();
    // One open from the converter check to the caption; OpenDocument runs it.
    void OpenOneDocument(const QString& FileName);
    // Sets FWorkFolder (with its final separator), FWorkTiff and FWorkLog.
    void NameWorkspace(const QString& folder);
    // The open's folder step: true when the workspace is our own private folder in
    // a temp directory that no one else can change, made now when it was missing,
    // under a fresh name when there was none or the old one was taken. When the
    // temp directory is why not, a diagnostic line says so.
    bool MakeWorkFolder();
    bool FOpening = false;                 // an open is under way
    std::optional<QString> FPendingOpen;   // the open asked for meanwhile
    bool FCloseAfterOpen = false;          // the window was closed meanwhile
};
