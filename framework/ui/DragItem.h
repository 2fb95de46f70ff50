#pragma once

#include "framework/FolderItem.h"

#include <QString>

#include <vector>

class QMimeData;

// What is being dragged onto a control: one or more items, walked with NextItem. Each item is a file
// (or folder) or a text.
class DragItem
{
public:
    struct Item
    {
        FolderItem file;
        QString text;
    };

    DragItem() = default;
    explicit DragItem(std::vector<Item> items);
    // The local files of the data first (one item each), else its text as one item.
    static DragItem FromMimeData(const QMimeData *data);

    int Count() const { return int(m_items.size()); }
    bool FolderItemAvailable() const;
    bool TextAvailable() const;
    // Nil when the current item is no file.
    FolderItem File() const;
    QString Text() const;
    // Moves to the next item; False (staying put) when there is none.
    bool NextItem();

private:
    std::vector<Item> m_items;
    int m_current = 0;
};
