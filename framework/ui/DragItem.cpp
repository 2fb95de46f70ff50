/*
 * Turns drag data into a list of file or text items and reads it through a cursor, m_current,
 * which starts at the first item and moves forward with NextItem; the getters give empty values
 * when there is no item.
 */
#include "framework/ui/DragItem.h"

#include <QMimeData>
#include <QUrl>

DragItem::DragItem(std::vector<Item> items)
    : m_items(std::move(items))
{
}

DragItem DragItem::FromMimeData(const QMimeData *data)
{
    std::vector<Item> items;
    if (!data)
        return DragItem();
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            items.push_back({ FolderItem(url.toLocalFile()), QString() });
    }
    // A dragged web link has no local path, so it arrives here as its text, if it brings one.
    if (items.empty() && data->hasText())
        items.push_back({ FolderItem(), data->text() });
    return DragItem(std::move(items));
}

bool DragItem::FolderItemAvailable() const
{
    return m_current < Count() && !m_items[size_t(m_current)].file.IsNil();
}

bool DragItem::TextAvailable() const
{
    return m_current < Count() && !m_items[size_t(m_current)].text.isEmpty();
}

FolderItem DragItem::File() const
{
    return m_current < Count() ? m_items[size_t(m_current)].file : FolderItem();
}

QString DragItem::Text() const
{
    return m_current < Count() ? m_items[size_t(m_current)].text : QString();
}

bool DragItem::NextItem()
{
    if (m_current + 1 >= Count())
        return false;
    ++m_current;
    return true;
}
