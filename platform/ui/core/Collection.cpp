/*
 * Keeps an ordered list of heap items and folds bursts of changes into one notice. Items join the
 * list in Insert and leave it in their own Destroy, so Delete and Clear only free them. Every
 * change runs through Changed, which calls Update at once or, inside BeginUpdate and EndUpdate,
 * leaves a pending mark.
 */
#include "platform/ui/core/Collection.h"

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <string>

// TCollectionItem

void TCollectionItem::Create(TCollection* collection)
{
    inherited::Create();
    m_collection = collection;
}

void TCollectionItem::Destroy()
{
    // The item takes itself off the list before telling the collection, so Update never meets a
    // half-destroyed item.
    if (m_collection) {
        auto& items = m_collection->m_items;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
        TCollection* c = m_collection;
        m_collection = nullptr;
        c->Changed(nullptr);
    }
    inherited::Destroy();
}

int TCollectionItem::Index() const
{
    if (!m_collection)
        return -1;
    const auto& items = m_collection->m_items;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int index)
{
    if (m_collection && index != Index())
        m_collection->Move(this, index);
}

AnsiString TCollectionItem::DisplayName() const
{
    return ClassName();
}

TPersistent* TCollectionItem::GetOwner() const
{
    return m_collection;
}

void TCollectionItem::Changed(bool allItems)
{
    if (m_collection)
        m_collection->Changed(allItems ? nullptr : this);
}

// TCollection

void TCollection::Create(TCollectionItemClass itemClass, TPersistent* owner)
{
    inherited::Create();
    m_itemClass = itemClass;
    m_owner = owner;
}

void TCollection::Destroy()
{
    // The raised count is never lowered to zero, so the guard inside Clear cannot trigger Update
    // during destruction.
    m_updateCount = 1; // nothing is told while the items go
    Clear();
    inherited::Destroy();
}

void TCollection::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TCollection*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    TUpdateGuard update(*this);
    Clear();
    for (TCollectionItem* item : other->m_items)
        Add()->Assign(item);
}

TCollectionItem* TCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format(SListIndexError, {index}));
    return m_items[static_cast<std::size_t>(index)];
}

TCollectionItem* TCollection::Add()
{
    return Insert(Count());
}

TCollectionItem* TCollection::Insert(int index)
{
    index = std::clamp(index, 0, Count());
    TCollectionItem* item = m_itemClass.Create(this);
    m_items.insert(m_items.begin() + index, item);
    Changed(nullptr);
    return item;
}

void TCollection::Delete(int index)
{
    Items(index)->Free();
}

void TCollection::Clear()
{
    if (m_items.empty())
        return;
    TUpdateGuard update(*this);
    // Each Free shortens the list through the item's Destroy; that is what ends this loop.
    while (!m_items.empty())
        m_items.back()->Free();
}

void TCollection::BeginUpdate()
{
    ++m_updateCount;
}

void TCollection::EndUpdate()
{
    // Only the outermost EndUpdate reports, and always with nullptr, even if a single item
    // changed. An unmatched call at count zero does nothing.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_pending) {
        m_pending = false;
        Update(nullptr);
    }
}

void TCollection::Update(TCollectionItem*)
{
}

void TCollection::Changed(TCollectionItem* item)
{
    if (m_updateCount > 0) {
        m_pending = true;
        return;
    }
    Update(item);
}

void TCollection::Move(TCollectionItem* item, int index)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    // The index counts positions after removal: in a list of three, moving the first item to 2
    // leaves two items and puts it last.
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, item);
    Changed(nullptr);
}
