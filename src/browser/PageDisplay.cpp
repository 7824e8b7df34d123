#include <algorithm>

#include "app/ViewForms.h"
#include "browser/PageSizes.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/ScrollBox.h"

void TViewForm::ListViewSelectItem(QObject*, QListWidgetItem* Item, bool) {
    // An item losing the selection is handled like one gaining it: for the
    // current page's item that changes nothing.
    const qint32 n = ListView->row(Item) + 1;
    if (n == FCurrentPage) return;
    FCurrentPage = n;
    ShowCurrentPage();
}

void TViewForm::ShowCurrentPage() {
    if (FDocumentFile.isEmpty() || !platform::FileExists(platform::ToPath(FWorkTiff)) || FCurrentPage == 0) return;
    ImageScrollBox->VertScrollBar().SetPosition(0);
    QListWidgetItem* item = ListView->item(FCurrentPage - 1);
    if (!item) return;  // the list is being emptied
    const QString path = platform::TListView::SubItems(item).value(0);
    // A failing load leaves the previous picture, bounds and sizes in place.
    FPageImage->LoadPictureFromFile(platform::ToPath(path));

    // A page of the natural size fitted last keeps the size and place it has,
    // with every size step taken on it since.
    if (FPageImage->PictureWidth() == FLastPageWidth && FPageImage->PictureHeight() == FLastPageHeight) {
        FPageImage->SetTop(0);
        KeepPageInView();
        return;
    }
    FitPicture();
}

void TViewForm::FitPicture() {
    FPageImage->SetAutoSize(true);
    FPageImage->SetStretch(true);
    if (!FPageImage->Visible()) FPageImage->SetVisible(true);
    FLastPageWidth = FPageImage->Width();
    FLastPageHeight = FPageImage->Height();
    FPageImage->SetAutoSize(false);

    // The scroll bars that the page calls for at its natural size are already
    // shown, and left out of the client size.
    const PageSize area{ImageScrollBox->ClientWidth(), ImageScrollBox->ClientHeight()};
    const PageSize fitted = CoverFit({FLastPageWidth, FLastPageHeight}, area);
    const PageSize size = ReplaySizeSteps(fitted, FShrinkSteps, FEnlargeSteps);

    const qint32 left = std::max(0, (ImageScrollBox->ClientWidth() - size.Width) / 2);
    FPageImage->SetTop(0);
    FPageImage->SetLeft(left);
    FPageImage->SetWidth(size.Width);
    FPageImage->SetHeight(size.Height);
    KeepPageInView();
}

void TViewForm::FitAfterPlacement() {
    // Only the page fitted last is fitted again, as it was first fitted.
    if (FCurrentPage == 0 || !FPageImage->Visible() || FPageImage->PictureWidth() == 0 ||
        FPageImage->PictureWidth() != FLastPageWidth || FPageImage->PictureHeight() != FLastPageHeight)
        return;
    FitPicture();
}

void TViewForm::KeepPageInView() {
    if (ImageScrollBox->ClientWidth() < FPageImage->Left() + FPageImage->Width()) {
        // Past the right edge: move left until the right edge is inside the
        // area or the page reaches the left edge; it is not centred.
        for (;;) {
            if (ImageScrollBox->ClientWidth() >= FPageImage->Left() + FPageImage->Width()) break;
            if (FPageImage->Left() <= 0) break;
            const qint32 left = FPageImage->Left() - PageShiftStep;
            if (left < 0) {
                FPageImage->SetLeft(0);
                break;
            }
            FPageImage->SetLeft(left);
        }
    } else {
        FPageImage->SetLeft(std::max(0, (ImageScrollBox->ClientWidth() - FPageImage->Width()) / 2));
    }
}
