#pragma once
// TListView: the thumbnail list, a QListWidget in icon mode whose items carry a
// caption, an image index, a state image index and sub-items.
#include <functional>

#include <QListWidget>
#include <QStringList>

namespace platform {

class TImageList;

class TListView : public QListWidget {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);

    // Raised at once, inside the call that changed it, for every item whose
    // selection changed: the one that lost it first, then the one that gained it.
    std::function<void(QListWidgetItem* item, bool selected)> OnSelectItem;

    void SetLargeImages(TImageList* images);
    TImageList* LargeImages() const { return images_; }

    QListWidgetItem* AddItem();
    static void SetImageIndex(QListWidgetItem* item, int index);
    static int ImageIndex(const QListWidgetItem* item);
    static void SetStateIndex(QListWidgetItem* item, int index);
    static int StateIndex(const QListWidgetItem* item);
    static void SetSubItems(QListWidgetItem* item, const QStringList& subItems);
    static QStringList SubItems(const QListWidgetItem* item);

    // The one selected item, or null.
    QListWidgetItem* Selected() const;

private:
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    TImageList* images_ = nullptr;
};

}  // namespace platform
