#include <optional>

#include "app/ViewForms.h"
#include "browser/PageSizes.h"
#include "platform/Image.h"

// "Zoom In" makes the page smaller and "Zoom Out" larger. Each step taken is
// counted, so that every page fitted later gets the same steps again.

namespace {

PageSize DisplayedSize(const TViewForm& form) { return {form.FPageImage->Width(), form.FPageImage->Height()}; }

void ApplyStep(TViewForm& form, const std::optional<PageSize>& size, qint32& counter) {
    if (!size) return;  // a refused step changes nothing and counts nothing
    form.FPageImage->SetWidth(size->Width);
    form.FPageImage->SetHeight(size->Height);
    ++counter;
    form.KeepPageInView();
}

}  // namespace

void TViewForm::ZoomInMenuItemClick(QObject*) {
    if (!FPageImage->Visible()) return;
    ApplyStep(*this, ShrinkStep(DisplayedSize(*this)), FShrinkSteps);
}

void TViewForm::ZoomOutMenuItemClick(QObject*) {
    if (!FPageImage->Visible()) return;
    ApplyStep(*this, EnlargeStep(DisplayedSize(*this)), FEnlargeSteps);
}

void TViewForm::FormMouseWheelDown(QObject*, Qt::KeyboardModifiers, QPoint, bool& Handled) {
    if (!FPageImage->Visible()) return;
    // The notch is consumed even when the page is too small to shrink further.
    Handled = true;
    ApplyStep(*this, ShrinkStep(DisplayedSize(*this)), FShrinkSteps);
}

void TViewForm::FormMouseWheelUp(QObject*, Qt::KeyboardModifiers, QPoint, bool& Handled) {
    if (!FPageImage->Visible()) return;
    Handled = true;
    ApplyStep(*this, EnlargeStep(DisplayedSize(*this)), FEnlargeSteps);
}
