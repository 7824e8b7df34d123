/*
 * Sets up a single-selection icon list that wraps and lays itself out again on resize. Each item
 * keeps its image index, state index and sub-items in its own data under custom roles. The image
 * index also picks the item's icon from the attached image list, and changes on the selection
 * model are passed on to OnSelectItem.
 */
#include "platform/ListView.h"

#include <QItemSelectionModel>

#include "platform/ImageList.h"

namespace platform {

namespace {
// These roles lie past Qt::UserRole so they do not clash with Qt's own item data.
constexpr int ImageIndexRole = Qt::UserRole + 1;
constexpr int StateIndexRole = Qt::UserRole + 2;
constexpr int SubItemsRole = Qt::UserRole + 3;
}  // namespace

TListView::TListView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWrapping(true);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TListView::SelectionChanged);
}

void TListView::SetLargeImages(TImageList* images) { images_ = images; }

QListWidgetItem* TListView::AddItem() {
    auto* item = new QListWidgetItem();
    // The item is made editable so that the edit triggers set in the constructor can rename its
    // caption.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    addItem(item);
    return item;
}

void TListView::SetImageIndex(QListWidgetItem* item, int index) {
    item->setData(ImageIndexRole, index);
    // The list is found from the item, which lets the method be static. An item not yet in a list
    // only stores the index.
    auto* list = static_cast<TListView*>(item->listWidget());
    // An index outside the image list stores the number and leaves the icon as it was. For
    // example, index 5 with 3 images changes no icon.
    if (list && list->images_ && index >= 0 && index < list->images_->Count()) {
        // The thumbnails are shown at the image list's own size, never scaled.
        const QSize size(list->images_->Width(), list->images_->Height());
        if (list->iconSize() != size) list->setIconSize(size);
        item->setIcon(QIcon(list->images_->Pixmap(index)));
    }
}
// toInt gives 0 for an item that was never given an index.
int TListView::ImageIndex(const QListWidgetItem* item) { return item->data(ImageIndexRole).toInt(); }
void TListView::SetStateIndex(QListWidgetItem* item, int index) { item->setData(StateIndexRole, index); }
int TListView::StateIndex(const QListWidgetItem* item) { return item->data(StateIndexRole).toInt(); }
void TListView::SetSubItems(QListWidgetItem* item, const QStringList& subItems) {
    item->setData(SubItemsRole, subItems);
}
QStringList TListView::SubItems(const QListWidgetItem* item) { return item->data(SubItemsRole).toStringList(); }

QListWidgetItem* TListView::Selected() const {
    const auto items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void TListView::SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (!OnSelectItem) return;
    for (const QModelIndex& index : deselected.indexes())
        if (QListWidgetItem* it = item(index.row())) OnSelectItem(it, false);
    for (const QModelIndex& index : selected.indexes())
        if (QListWidgetItem* it = item(index.row())) OnSelectItem(it, true);
}

}  // namespace platform
