#include <cstdint>
#include <memory>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidgetItem>

#include "app/ViewForms.h"
#include "browser/Resample.h"
#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/BitmapFile.h"
#include "platform/Errors.h"
#include "platform/ExtendedMath.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"

using platform::Extended;
using platform::RoundHalfEven;
using platform::TBitmap;

namespace {

constexpr int ThumbnailWidth = 120;

// Gives the thumbnail the page's aspect. The first thumbnail of a build keeps its
// width of 120; a later one covers the box (one side equal to the box's, the other
// at least as large), to be cut back to it after the frame is drawn.
void SizeThumbnail(TBitmap& thumbnail, const platform::BitmapFileReader& page, bool firstOfBuild) {
    const Extended pageWidth = page.Width(), pageHeight = page.Height();
    std::int64_t width = thumbnail.Width(), height = thumbnail.Height();
    if (firstOfBuild) {
        height = RoundHalfEven(Extended(width) * (pageHeight / pageWidth));
    } else {
        const Extended pageAspect = pageHeight / pageWidth;
        const Extended boxAspect = Extended(height) / Extended(width);
        if (pageAspect > boxAspect)
            height = RoundHalfEven(Extended(width) * pageAspect);
        else
            width = RoundHalfEven(Extended(height) * (pageWidth / pageHeight));
    }
    // A thumbnail larger than its page in either direction has an empty first
    // block, so its resampling fails anyway; failing here spares allocating a
    // thumbnail that can be taller than the page's whole memory.
    if (width > page.Width() || height > page.Height()) throw platform::EZeroDivide();
    thumbnail.SetWidth(int(width));
    thumbnail.SetHeight(int(height));
}

void DrawFrame(TBitmap& thumbnail) {
    platform::TCanvas& canvas = thumbnail.Canvas();
    canvas.Pen.Color = platform::clBlack;
    canvas.Pen.Width = 1;
    canvas.Brush.Color = platform::clBlack;
    canvas.Brush.Style = platform::TBrushStyle::bsClear;
    canvas.Rectangle(1, 1, thumbnail.Width(), thumbnail.Height());
}

}  // namespace

void TViewForm::BuildThumbnails() {
    if (FDocumentFile.isEmpty() || !platform::FileExists(platform::ToPath(FWorkTiff))) return;
    ClearPageList();
    ShowStatus(QStringLiteral("Creating thumbnails ..."));
    try {
        const qint32 pageCount = FPageCount;
        // Every page is read through this one block, a piece at a time.
        platform::BitmapReadBuffer readBuffer;
        for (qint32 i = 0; i < pageCount; ++i) {
            const QString path = FWorkFolder + QString::number(i) + QStringLiteral(".bmp");
            if (!platform::FileExists(platform::ToPath(path))) continue;

            // Made outside the per-page guard: failing to make it ends the build.
            auto thumbnail = std::make_unique<TBitmap>();
            thumbnail->SetWidth(ThumbnailWidth);
            if (ImageList->Count() > 0) {
                thumbnail->SetWidth(ImageList->Width());
                thumbnail->SetHeight(ImageList->Height());
            }
            thumbnail->SetPixelFormat(platform::TPixelFormat::pf32bit);

            // A page that fails gets no item and no message; the next one goes on.
            try {
                // The page is never held whole: its rows are averaged as they are read.
                const platform::BitmapFileReader page(platform::ToPath(path));
                if (page.Width() > 0 && page.Height() > 0) {
                    SizeThumbnail(*thumbnail, page, ImageList->Count() == 0);
                    ResamplePageFile(page, *thumbnail, readBuffer);
                }
                if (thumbnail->Width() == 0 || thumbnail->Height() == 0) continue;
                DrawFrame(*thumbnail);
                if (ImageList->Count() == 0) {
                    ImageList->SetWidth(thumbnail->Width());
                    ImageList->SetHeight(thumbnail->Height());
                } else {
                    thumbnail->SetWidth(ImageList->Width());
                    thumbnail->SetHeight(ImageList->Height());
                }
                ImageList->AddMasked(*thumbnail, thumbnail->TransparentColor());

                QListWidgetItem* item = ListView->AddItem();
                const int imageCount = ImageList->Count();
                item->setText(QStringLiteral("Page ") + QString::number(imageCount));
                platform::TListView::SetImageIndex(item, imageCount - 1);
                platform::TListView::SetSubItems(item, {path});
                platform::TListView::SetStateIndex(item, 0);

                if (ListView->count() == 1) {
                    try {
                        // Selecting shows page 1 at once; Home then makes the item
                        // the focused one, where the Up and Down keys start from.
                        item->setSelected(true);
                        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
                        QCoreApplication::sendEvent(ListView, &home);
                    } catch (...) {
                    }
                }
                platform::Application::ProcessMessages();
            } catch (...) {
            }
        }
    } catch (...) {
        ShowStatus(QString());
        throw;
    }
    ShowStatus(QString());
}

void TViewForm::ClearPageList() {
    ListView->setUpdatesEnabled(false);
    try {
        ListView->clear();
    } catch (...) {
        ListView->setUpdatesEnabled(true);
        throw;
    }
    ListView->setUpdatesEnabled(true);
    ImageList->Clear();
    FCurrentPage = 0;
    try {
        if (FPageImage) FPageImage->ClearPicture();
    } catch (...) {
    }
}
