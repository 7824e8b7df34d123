/*
 * Builds the main window, wires its commands and sets up its starting state. The constructor first
 * creates every control from a description scaled to the screen's resolution, then binds each menu
 * action, the link, the list selection, the wheel, the close and the termination signal to
 * handlers run through Dispatch, and only then runs FormCreate, which needs both steps done.
 * FormCreate places the window, resets the paging and zoom state, names and clears a workspace,
 * makes the page image and opens any command-line document. The destructor hides the window, runs
 * FormDestroy to remove the work folder, and detaches the image list.
 */
#include "app/ViewForms.h"

#include <cmath>

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include "app/Homepage.h"
#include "platform/Application.h"
#include "platform/ClickablePanel.h"
#include "platform/CloseFilter.h"
#include "platform/Files.h"
#include "platform/FramePlacement.h"
#include "platform/Image.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"
#include "platform/MouseWheel.h"
#include "platform/ScrollBox.h"
#include "platform/TerminationSignals.h"
#include "platform/Splitter.h"
#include "workflow/Workspace.h"

using platform::Application::Dispatch;

namespace {

// The form description's sizes are for 120 pixels per inch.
constexpr double DescriptionPixelsPerInch = 120.0;

// The shortcuts are stored as Windows virtual-key codes with modifier flags.
QKeySequence ShortcutFromCode(int code) {
    // Bit 16384 is the Ctrl flag; the low byte is the key. For 16463 the flag bit is set and the
    // low byte is 79, so the default case gives Ctrl with Qt::Key(79).
    const bool ctrl = code & 16384;
    // The codes 33 to 40 map to the page and arrow keys and come out without a modifier whether or
    // not the flag is set.
    switch (code & 0xFF) {
        case 33: return QKeySequence(Qt::Key_PageUp);
        case 34: return QKeySequence(Qt::Key_PageDown);
        case 37: return QKeySequence(Qt::Key_Left);
        case 38: return QKeySequence(Qt::Key_Up);
        case 39: return QKeySequence(Qt::Key_Right);
        case 40: return QKeySequence(Qt::Key_Down);
        default: return QKeySequence(QKeyCombination(ctrl ? Qt::ControlModifier : Qt::NoModifier, Qt::Key(code & 0xFF)));
    }
}

}  // namespace

// BindEvents connects to controls that BuildFromDescription creates, and FormCreate uses both the
// controls and the bindings, so this order must stay.
TViewForm::TViewForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ViewForm"));
    BuildFromDescription();
    BindEvents();
    Dispatch([&] { FormCreate(this); });
}

// FormDestroy clears the workspace and deletes the work folder before the controls go away.
TViewForm::~TViewForm() {
    hide();
    Dispatch([&] { FormDestroy(this); });
    // The image list goes before the list that shows it.
    ListView->SetLargeImages(nullptr);
}

// The central widget's size, so the menu bar is not counted in the client area.
int TViewForm::ClientWidth() const { return centralWidget()->width(); }
int TViewForm::ClientHeight() const { return centralWidget()->height(); }

void TViewForm::BuildFromDescription() {
    // Scale is the screen's logical resolution over 120: at 96 dpi it is 0.8, so px(230) gives
    // 184. With no primary screen the scale is 1.
    const double scale = (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY()
                                                           : DescriptionPixelsPerInch) /
                         DescriptionPixelsPerInch;
    // Rounds to the nearest pixel: 13 at 0.8 gives 10.4, which becomes 10.
    auto px = [scale](int size) { return int(std::lround(size * scale)); };

    setWindowTitle(platform::Application::Title());
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    // Kept at 1 pixel or more, so a very small scale cannot give a font size of zero.
    font.setPixelSize(std::max(1, px(13)));
    setFont(font);
    QPalette palette = this->palette();
    // The window's background takes the button colour.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);

    auto* client = new QWidget(this);
    setCentralWidget(client);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    // ViewPanel, Splitter and ImageScrollBox share the area above the status bar.
    // The splitter's smallest width is the platform's default of 30 pixels, unscaled:
    // a drag below it collapses ViewPanel; the page area never collapses.
    constexpr int splitterMinSize = 30;
    Splitter = new platform::TSplitter(Qt::Horizontal, client);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(px(3));
    ViewPanel = new QFrame(Splitter);
    ViewPanel->setObjectName(QStringLiteral("ViewPanel"));
    ViewPanel->setFrameShape(QFrame::NoFrame);
    ViewPanel->setMinimumWidth(splitterMinSize);
    auto* viewLayout = new QVBoxLayout(ViewPanel);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    ListView = new platform::TListView(ViewPanel);
    ListView->setObjectName(QStringLiteral("ListView"));
    viewLayout->addWidget(ListView);
    ImageScrollBox = new platform::TScrollBox(Splitter);
    ImageScrollBox->setObjectName(QStringLiteral("ImageScrollBox"));
    ImageScrollBox->viewport()->setBackgroundRole(QPalette::Button);
    Splitter->addWidget(ViewPanel);
    Splitter->addWidget(ImageScrollBox);
    ImageScrollBox->setMinimumWidth(splitterMinSize);
    Splitter->setCollapsible(0, true);
    Splitter->setCollapsible(1, false);
    // Only the page area takes extra width when the window grows; the list keeps its width.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    // The list starts at 230 and the page area at 609 description pixels, both scaled.
    Splitter->setSizes({px(230), px(842 - 233)});
    clientLayout->addWidget(Splitter, 1);

    StatusPanel = new QFrame(client);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setFrameShape(QFrame::StyledPanel);
    StatusPanel->setFrameShadow(QFrame::Sunken);
    // The status bar keeps a fixed height whatever the window's size.
    StatusPanel->setFixedHeight(px(20));
    auto* statusLayout = new QHBoxLayout(StatusPanel);
    statusLayout->setContentsMargins(1, 1, 1, 1);
    statusLayout->addStretch(1);
    WebPanel = new platform::ClickablePanel(StatusPanel);
    WebPanel->setObjectName(QStringLiteral("WebPanel"));
    // The link shows only the host, while a click opens the full homepage address.
    WebPanel->setText(HomepageHost());
    WebPanel->setAlignment(Qt::AlignCenter);
    WebPanel->setFixedSize(px(146), px(18));
    WebPanel->setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = WebPanel->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    WebPanel->setPalette(linkPalette);
    WebPanel->setFont(font);
    statusLayout->addWidget(WebPanel);
    clientLayout->addWidget(StatusPanel);

    // The status overlay lies above every other control of the client area.
    MsgTabControl = new QFrame(client);
    MsgTabControl->setObjectName(QStringLiteral("MsgTabControl"));
    MsgTabControl->setFrameShape(QFrame::StyledPanel);
    MsgTabControl->setFrameShadow(QFrame::Raised);
    MsgTabControl->setAutoFillBackground(true);
    // Only a starting place: ShowStatus centres the overlay each time it shows a message.
    MsgTabControl->setGeometry(px(256), px(216), px(300), px(60));
    auto* msgLayout = new QVBoxLayout(MsgTabControl);
    msgLayout->setContentsMargins(px(4), px(4), px(4), px(4));
    MsgPanel = new QLabel(MsgTabControl);
    MsgPanel->setObjectName(QStringLiteral("MsgPanel"));
    MsgPanel->setAlignment(Qt::AlignCenter);
    msgLayout->addWidget(MsgPanel);
    MsgTabControl->setVisible(false);
    // Raised after every other control of the client area exists, so it is drawn above all of
    // them.
    MsgTabControl->raise();

    ImageList = std::make_unique<platform::TImageList>();
    // The list holds a raw pointer to the image list that the form owns, which is why the
    // destructor detaches it first.
    ListView->SetLargeImages(ImageList.get());
    OpenDialog = std::make_unique<platform::TOpenDialog>();
    OpenDialog->DefaultExt = QStringLiteral("mdi");
    // The filter is a description and a pattern, separated by a bar.
    OpenDialog->Filter = QStringLiteral("MDI Files (*.mdi)|*.mdi");
    SaveDialog = std::make_unique<platform::TSaveDialog>();
    SaveDialog->DefaultExt = QStringLiteral(".jpg");
    SaveDialog->Filter = QStringLiteral("JPG/JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg");

    // Menus. Qt gives the access keys from '&'; the captions carry none of their own.
    MainMenu = menuBar();
    FileMenuItem = MainMenu->addMenu(QStringLiteral("&File"));
    OpenMenuItem = FileMenuItem->addAction(QStringLiteral("&Open..."));
    OpenMenuItem->setShortcut(ShortcutFromCode(16463));
    N1 = FileMenuItem->addSeparator();
    SaveAsMenuItem = FileMenuItem->addMenu(QStringLiteral("&Save As"));
    SaveAsJPGMenuItem = SaveAsMenuItem->addAction(QStringLiteral("Save As &JPG"));
    SaveAsBMPMenuItem = SaveAsMenuItem->addAction(QStringLiteral("Save As &BMP"));
    SaveAsGIFMenuItem = SaveAsMenuItem->addAction(QStringLiteral("Save As &GIF"));
    SaveAsPNGMenuItem = SaveAsMenuItem->addAction(QStringLiteral("Save As &PNG"));
    SaveAsTIFFMenuItem = SaveAsMenuItem->addAction(QStringLiteral("Save As &TIFF"));
    N2 = FileMenuItem->addSeparator();
    ExitMenuItem = FileMenuItem->addAction(QStringLiteral("E&xit"));
    ViewMenuItem = MainMenu->addMenu(QStringLiteral("&View"));
    NextPageMenuItem = ViewMenuItem->addAction(QStringLiteral("&Next Page"));
    NextPageMenuItem->setShortcut(ShortcutFromCode(34));
    PrevPageMenuItem = ViewMenuItem->addAction(QStringLiteral("&Prev Page"));
    PrevPageMenuItem->setShortcut(ShortcutFromCode(33));
    N3 = ViewMenuItem->addSeparator();
    ZoomInMenuItem = ViewMenuItem->addAction(QStringLiteral("&Zoom In"));
    ZoomInMenuItem->setShortcut(ShortcutFromCode(37));
    ZoomOutMenuItem = ViewMenuItem->addAction(QStringLiteral("Zoom &Out"));
    ZoomOutMenuItem->setShortcut(ShortcutFromCode(39));
    N4 = ViewMenuItem->addSeparator();
    MoveUpMenuItem = ViewMenuItem->addAction(QStringLiteral("&Move Up"));
    MoveUpMenuItem->setShortcut(ShortcutFromCode(38));
    MoveDownMenuItem = ViewMenuItem->addAction(QStringLiteral("Move &Down"));
    MoveDownMenuItem->setShortcut(ShortcutFromCode(40));
    HelpMenuItem = MainMenu->addMenu(QStringLiteral("&Help"));
    AboutMenuItem = HelpMenuItem->addAction(QStringLiteral("&About"));
    // Window context lets these keys work while any control inside the window has the focus.
    for (QAction* action : {OpenMenuItem, NextPageMenuItem, PrevPageMenuItem, ZoomInMenuItem, ZoomOutMenuItem,
                            MoveUpMenuItem, MoveDownMenuItem})
        action->setShortcutContext(Qt::WindowShortcut);

    // The pop-up menu shows the View commands with their shortcuts; the keys
    // themselves belong to the View menu, so that each runs its command once.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // Each twin copies the caption and shortcut of its View menu action for display, but with
    // widget context its key fires only while the pop-up itself has the focus.
    auto popupTwin = [this](QAction* original) {
        QAction* twin = PopupMenu->addAction(original->text());
        twin->setShortcut(original->shortcut());
        twin->setShortcutContext(Qt::WidgetShortcut);
        return twin;
    };
    NextPageMenuItem1 = popupTwin(NextPageMenuItem);
    PrevPageMenuItem1 = popupTwin(PrevPageMenuItem);
    N5 = PopupMenu->addSeparator();
    ZoomInMenuItem1 = popupTwin(ZoomInMenuItem);
    ZoomOutMenuItem1 = popupTwin(ZoomOutMenuItem);
    N10 = PopupMenu->addSeparator();
    MoveUpMenuItem1 = popupTwin(MoveUpMenuItem);
    MoveDownMenuItem1 = popupTwin(MoveDownMenuItem);
    // A right click then emits customContextMenuRequested, which the last connection in BindEvents
    // turns into the pop-up.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TViewForm::BindEvents() {
    // The action is passed as the sender, and every handler runs inside Dispatch.
    auto bind = [this](QAction* action, void (TViewForm::*handler)(QObject*)) {
        connect(action, &QAction::triggered, this, [this, action, handler] { Dispatch([&] { (this->*handler)(action); }); });
    };
    bind(ExitMenuItem, &TViewForm::ExitMenuItemClick);
    bind(OpenMenuItem, &TViewForm::OpenMenuItemClick);
    bind(SaveAsJPGMenuItem, &TViewForm::SaveAsJPGMenuItemClick);
    bind(SaveAsBMPMenuItem, &TViewForm::SaveAsBMPMenuItemClick);
    bind(SaveAsGIFMenuItem, &TViewForm::SaveAsGIFMenuItemClick);
    bind(SaveAsPNGMenuItem, &TViewForm::SaveAsPNGMenuItemClick);
    bind(SaveAsTIFFMenuItem, &TViewForm::SaveAsTIFFMenuItemClick);
    // The View menu action and its pop-up twin run the same handler.
    for (QAction* a : {NextPageMenuItem, NextPageMenuItem1}) bind(a, &TViewForm::NextPageMenuItemClick);
    for (QAction* a : {PrevPageMenuItem, PrevPageMenuItem1}) bind(a, &TViewForm::PrevPageMenuItemClick);
    for (QAction* a : {ZoomInMenuItem, ZoomInMenuItem1}) bind(a, &TViewForm::ZoomInMenuItemClick);
    for (QAction* a : {ZoomOutMenuItem, ZoomOutMenuItem1}) bind(a, &TViewForm::ZoomOutMenuItemClick);
    for (QAction* a : {MoveUpMenuItem, MoveUpMenuItem1}) bind(a, &TViewForm::MoveUpMenuItemClick);
    for (QAction* a : {MoveDownMenuItem, MoveDownMenuItem1}) bind(a, &TViewForm::MoveDownMenuItemClick);
    bind(AboutMenuItem, &TViewForm::AboutMenuItemClick);
    WebPanel->OnClick = [this] { Dispatch([&] { WebPanelClick(WebPanel); }); };
    ListView->OnSelectItem = [this](QListWidgetItem* item, bool selected) {
        Dispatch([&] { ListViewSelectItem(ListView, item, selected); });
    };
    // The filter belongs to the window as its parent and passes each wheel turn, its modifiers and
    // position to the matching form handler, which sets handled.
    new platform::WindowWheelFilter(
        this,
        [this](Qt::KeyboardModifiers shift, QPoint pos, bool& handled) { FormMouseWheelDown(this, shift, pos, handled); },
        [this](Qt::KeyboardModifiers shift, QPoint pos, bool& handled) { FormMouseWheelUp(this, shift, pos, handled); });
    // A close asked for in the middle of an open is carried out once the open has
    // ended (OpenDocument), so that the program ends with its clean-up.
    new platform::CloseFilter(this, [this] {
        // The request is noted only during an open, and the filter is told true only then.
        if (FOpening) FCloseAfterOpen = true;
        return FOpening;
    });
    // A termination signal that comes while the message loop runs (a modal box's
    // included) ends the program from there.
    if (const int signalPipe = platform::TerminationSignalDescriptor(); signalPipe >= 0) {
        // Set up only when the termination-signal descriptor exists; a negative value means no
        // notifier.
        auto* notifier = new QSocketNotifier(signalPipe, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            // The notifier can fire with no signal left to take; only a signal that is taken ends
            // the program.
            if (const auto signal = platform::TakeTerminationSignal()) EndOnTerminationSignal(*signal);
        });
    }
    // A right click on the window or any of its controls opens the pop-up menu,
    // since no control has one of its own.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(mapToGlobal(pos)); });
}

// The placement callback fits the page only once the frame has been placed.
void TViewForm::FormCreate(QObject*) {
    // The window lies over the primary display's work area, in the normal state.
    // Its outer bounds, frame and title bar included, are the work area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        platform::PlaceFrameOver(this, screen->availableGeometry(), [this] { Dispatch([&] { FitAfterPlacement(); }); });
    FShrinkSteps = 0;
    FEnlargeSteps = 0;
    const QString program = platform::FromPath(platform::ProgramPath());
    // The folder keeps its trailing slash: "a/b/folvane" gives "a/b/"; a path with no slash gives
    // an empty folder.
    FProgramFolder = program.left(program.lastIndexOf(QLatin1Char('/')) + 1);
    setWindowTitle(platform::Application::Title());
    FDocumentFile.clear();
    FBusy = false;
    FLastPageWidth = 0;
    FLastPageHeight = 0;
    // The workspace is named before it is cleared, so the clearing works on the new name.
    NameWorkspace(UniqueTempName(QStringLiteral("temp")));
    ClearWorkspace();
    // The page image lives in the scroll box's content and stays hidden until a page is shown,
    // with a 32-bit bitmap ready as its picture.
    FPageImage = new platform::TImage(ImageScrollBox->Content());
    FPageImage->setVisible(false);
    auto picture = std::make_unique<platform::TBitmap>();
    picture->SetPixelFormat(platform::TPixelFormat::pf32bit);
    FPageImage->SetPicture(std::move(picture));
    // Last, because the open needs the workspace, page image and bindings made above.
    OpenCommandLineDocument();
}

void TViewForm::FormDestroy(QObject*) {
    ClearWorkspace();
    // Deleted only when a name was set and the folder exists; a failed deletion leaves it in
    // place.
    if (!FWorkFolder.isEmpty() && platform::DirectoryExists(platform::ToPath(FWorkFolder))) {
        try {
            DeleteFolderTree(FWorkFolder);
        } catch (...) {
            // The folder stays; nothing is reported at close.
        }
    }
}

// Goes through the close filter, so an exit during an open waits until the open ends.
void TViewForm::ExitMenuItemClick(QObject*) { close(); }
