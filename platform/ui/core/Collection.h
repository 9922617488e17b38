#pragma once
// TCollection and TCollectionItem: an owned, ordered list of small items
// that are not components (the panels of a status bar, the columns of a
// list view). The collection owns its items; an item knows its collection
// and its index, and every change tells the collection, which tells its
// owner through the virtual Update.
//
//   TStatusPanel* p = statusBar->Panels()->Add();
//   p->SetText(GB("浏览"));

#include "platform/rtl/Classes.h"

#include <vector>

class TCollection;

class TCollectionItem : public TPersistent {
    KW_CLASS(TCollectionItem, TPersistent)
public:
    // Items are made by their collection (TCollection::Add/Insert).
    virtual void Create(TCollection* collection);
    void Destroy() override;

    TCollection* Collection() const { return m_collection; }
    int Index() const;
    void SetIndex(int index);
    // "Panels[2]" and the like; for logs and the property helpers.
    virtual AnsiString DisplayName() const;
    TPersistent* GetOwner() const override;

protected:
    // Tells the collection that this item (allItems: every item) changed.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* m_collection = nullptr;
};

using TCollectionItemClass = TClassOf<TCollectionItem>;

class TCollection : public TPersistent {
    KW_CLASS(TCollection, TPersistent)
public:
    // Items of itemClass; owner is the component that shows them.
    void Create(TCollectionItemClass itemClass, TPersistent* owner = nullptr);
    void Destroy() override;
    void Assign(TPersistent* source) override;

    int Count() const { return static_cast<int>(m_items.size()); }
    // Raises EListError for an index out of range.
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    // Changes between BeginUpdate and EndUpdate are told once, at the end.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    TPersistent* GetOwner() const override { return m_owner; }
    TCollectionItemClass ItemClass() const { return m_itemClass; }

protected:
    // Override point: item changed (nullptr: the whole collection).
    virtual void Update(TCollectionItem* item);
    // Notes a change: Update at once, or at the last EndUpdate.
    void Changed(TCollectionItem* item);

private:
    friend class TCollectionItem;
    void Move(TCollectionItem* item, int index);

    TCollectionItemClass m_itemClass;
    TPersistent* m_owner = nullptr;
    std::vector<TCollectionItem*> m_items;
    int m_updateCount = 0;
    bool m_pending = false;
};
