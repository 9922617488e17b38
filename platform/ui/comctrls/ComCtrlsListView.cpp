// The list view: columns, items, selection, sorting, in-place editing and
// painting in its four view styles. Also the caption editor that the list
// and tree views share.

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/ui/comctrls/ComCtrls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/comctrls/ComCtrlsEdit_p.h"
#include "platform/ui/core/ImgList.h"

#include <algorithm>

// Built on the first call and kept in a function static, so later calls return the same type info;
// DeclareProperties uses it for ViewStyle.
const TTypeInfo* TypeInfoTViewStyle()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"});
    return t;
}

namespace {

const TTypeInfo* TypeInfoTSortType()
{
    static const TTypeInfo* t = MakeEnumTypeInfo("TSortType", {"stNone", "stData", "stText", "stBoth"});
    return t;
}

// Side of the check box in pixels, shared by CellWidth, CheckRect and DrawItem. The tick in
// DrawItem is drawn at fixed offsets inside the box, so a new size needs new offsets there too.
constexpr int CheckSize = 13;
// Least width of a cell in icon style. CellWidth goes beyond it once the large images plus 16
// pixels are wider, that is from an image width of 60 on.
constexpr int IconCellWidth = 75;

} // namespace

// ---------------------------------------------------------------------------
// The caption editor

namespace detail {

// Starts hidden and out of the tab order, because one editor is kept for the view and shown by
// Begin for each edit. Begin selects the text itself, so automatic selection is turned off.
void TLabelEditor::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetVisible(false);
    SetTabStop(false);
    SetAutoSelect(false);
}

TLabelEditor* TLabelEditor::Make(TWinControl* view, std::function<void(bool accept)> done)
{
    auto* editor = New<TLabelEditor>(view);
    editor->SetParent(view);
    editor->Done = std::move(done);
    return editor;
}

// Ends the edit without calling Done. The flag is cleared first because moving the focus to the
// view makes the edit lose it, and DoExit would otherwise report an accepted edit through Finish.
// The focus is handed over before Hide, while the edit can still be the focused control.
AnsiString TLabelEditor::Close()
{
    m_editing = false;
    if (Focused() && Parent()->CanFocus())
        Parent()->SetFocus();
    Hide();
    return Text();
}

// Places and fills the edit before showing it, and sets m_editing before taking the focus so that
// a later loss of focus counts as the end of this edit. If the edit cannot take the focus it is
// still shown and the edit is running.
void TLabelEditor::Begin(const TRect& rect, const AnsiString& text)
{
    SetBoundsRect(rect);
    SetText(text);
    SelectAll();
    m_editing = true;
    Show();
    if (CanFocus())
        SetFocus();
}

void TLabelEditor::KeyDown(WORD& key, TShiftState shift)
{
    // Escape arrives twice, as this key and then as a character. The edit is cancelled here;
    // KeyPress swallows the character so that the inherited code does not see it.
    if (key == VK_ESCAPE) {
        key = 0;
        Finish(false);
        return;
    }
    inherited::KeyDown(key, shift);
}

void TLabelEditor::KeyPress(char& key)
{
    if (key == '\r') {
        key = 0;
        Finish(true);
        return;
    }
    if (key == '\x1b') {
        key = 0;
        return;
    }
    inherited::KeyPress(key);
}

// Leaving the edit accepts the text. When the focus leaves because of Close, m_editing is already
// false and Finish does nothing.
void TLabelEditor::DoExit()
{
    inherited::DoExit();
    Finish(true);
}

void TLabelEditor::Finish(bool accept)
{
    if (!m_editing)
        return;
    // Cleared before the call because Done leads to EndEdit and Close, which move the focus and
    // bring DoExit back here. The second entry then stops at the check above, which keeps it to
    // one Done per Begin.
    m_editing = false;
    if (Done)
        Done(accept);
}

} // namespace detail

// ---------------------------------------------------------------------------
// Columns

void TListColumn::Create(TCollection* collection)
{
    inherited::Create(collection);
}

void TListColumn::Assign(TPersistent* source)
{
    if (auto* c = dynamic_cast<TListColumn*>(source)) {
        // The fields are copied directly so that one Changed covers all three. m_width is taken
        // raw: an automatic width stays automatic instead of being frozen at what the source
        // measures now.
        m_caption = c->m_caption;
        m_width = c->m_width;
        m_alignment = c->m_alignment;
        Changed(false);
        return;
    }
    inherited::Assign(source);
}

TCustomListView* TListColumn::ListView() const
{
    auto* columns = dynamic_cast<TListColumns*>(Collection());
    return columns ? columns->Owner() : nullptr;
}

void TListColumn::SetCaption(const AnsiString& caption)
{
    if (caption != m_caption) {
        m_caption = caption;
        Changed(false);
    }
}

// A stored width of zero or more is used as it is. A negative one is measured anew on each call:
// -2 fits the header caption, other negative values fit the item texts. A column without a view
// has nothing to measure with, so a negative width reads as 0.
int TListColumn::Width() const
{
    if (m_width >= 0 || !ListView())
        return std::max(m_width, 0);
    return ListView()->AutoColumnWidth(Index(), m_width == -2);
}

void TListColumn::SetWidth(int width)
{
    // Compares with the stored value, not with Width(), so going from a measured 80 to a fixed 80
    // still counts as a change.
    if (width != m_width) {
        m_width = width;
        Changed(true);
    }
}

void TListColumn::SetAlignment(TAlignment alignment)
{
    if (alignment != m_alignment) {
        m_alignment = alignment;
        Changed(false);
    }
}

AnsiString TListColumn::DisplayName() const
{
    return m_caption.IsEmpty() ? inherited::DisplayName() : m_caption;
}

void TListColumn::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TListColumn>()
        .String("Caption", &TListColumn::Caption, &TListColumn::SetCaption)
        .Integer("Width", &TListColumn::Width, &TListColumn::SetWidth).Default(50)
        .Enum("Alignment", TypeInfoTAlignment(), &TListColumn::Alignment, &TListColumn::SetAlignment).Default(taLeftJustify);
}

void TListColumns::Create(TCustomListView* listView)
{
    inherited::Create(TListColumn::StaticClass(), listView);
    m_listView = listView;
}

// The changed item is ignored and the whole view redrawn, since one column's width moves the
// columns after it. m_listView is set only after the inherited Create, hence the check.
void TListColumns::Update(TCollectionItem*)
{
    if (m_listView)
        m_listView->Invalidate();
}

// ---------------------------------------------------------------------------
// Items

void TListItem::Create(TListItems* owner)
{
    inherited::Create();
    // The item knows its list from here on but is not yet in it; Insert adds it after
    // construction, and until then Index() gives -1.
    m_owner = owner;
    m_subItems = New<TStringList>();
    // A change to the sub-items only redraws. It does not pass through ChangeItem, so neither
    // OnChanging nor OnChange is raised and no sort follows. The view is looked up at each change
    // because m_owner is cleared when the item is deleted.
    m_subItems->OnChange = MakeEvent<void(TObject*)>([this](TObject*) {
        if (ListView())
            ListView()->Invalidate();
    });
}

void TListItem::Destroy()
{
    FreeAndNil(m_subItems);
    inherited::Destroy();
}

// Caption, image and check mark go through their setters, so in a view OnChanging can refuse each
// of them separately. The data value is copied as it stands, and the selected state is not copied.
void TListItem::Assign(TPersistent* source)
{
    if (auto* item = dynamic_cast<TListItem*>(source)) {
        SetCaption(item->m_caption);
        m_subItems->Assign(item->m_subItems);
        SetImageIndex(item->m_imageIndex);
        m_data = item->m_data;
        SetChecked(item->m_checked);
        return;
    }
    inherited::Assign(source);
}

TCustomListView* TListItem::ListView() const
{
    return m_owner ? m_owner->Owner() : nullptr;
}

// Searches the list from the start on each call, and the result is valid only until the next sort,
// insertion or deletion. Gives -1 for an item that is in no list.
int TListItem::Index() const
{
    return m_owner ? m_owner->IndexOf(this) : -1;
}

void TListItem::SetCaption(const AnsiString& caption)
{
    if (caption == m_caption)
        return;
    TCustomListView* view = ListView();
    if (!view) {
        m_caption = caption;
        return;
    }
    // Sorts only when the change was let through. The sort may move this item, so an index taken
    // before the call can be stale afterwards.
    if (view->ChangeItem(this, ctText, [&] { m_caption = caption; }))
        view->SortIfNeeded();
}

void TListItem::SetImageIndex(int index)
{
    if (index == m_imageIndex)
        return;
    if (TCustomListView* view = ListView())
        view->ChangeItem(this, ctImage, [&] { m_imageIndex = index; });
    else
        m_imageIndex = index;
}

// In a single-select view, selecting goes through the view's SetSelected, which deselects the
// others and moves focus and anchor. Deselecting, or selecting in a multi-select view, touches
// this item alone.
void TListItem::SetSelected(bool value)
{
    if (TCustomListView* view = ListView()) {
        if (value && !view->MultiSelect())
            view->SetSelected(this);
        else
            view->SelectItem(this, value);
    } else {
        m_selected = value;
    }
}

bool TListItem::Focused() const
{
    return ListView() && ListView()->ItemFocused() == this;
}

// The focus is one pointer in the view, not a flag on the item. Clearing it therefore takes effect
// only if this item holds it, and an item without a view ignores the call.
void TListItem::SetFocused(bool value)
{
    if (TCustomListView* view = ListView()) {
        if (value)
            view->SetItemFocused(this);
        else if (Focused())
            view->SetItemFocused(nullptr);
    }
}

void TListItem::SetChecked(bool value)
{
    if (value == m_checked)
        return;
    // Check marks are reported as ctState, the same value SelectItem uses, so a handler has to
    // look at the item to tell the two apart.
    if (TCustomListView* view = ListView())
        view->ChangeItem(this, ctState, [&] { m_checked = value; });
    else
        m_checked = value;
}

// Answers false, with a running edit left alone, if the view is read-only or OnEditing refuses.
// Otherwise a running edit is accepted first; that can re-sort the list, so scrolling and the
// rectangle are worked out after it.
bool TListItem::EditCaption()
{
    TCustomListView* view = ListView();
    if (!view || view->m_readOnly || !view->CanEdit(this))
        return false;
    view->EndEdit(true);
    MakeVisible();
    // Made on first use and reused for later edits. Its Done leads back to EndEdit, which reads
    // m_editing, so that pointer is set before Begin.
    if (!view->m_editor)
        view->m_editor = detail::TLabelEditor::Make(view, [view](bool accept) { view->EndEdit(accept); });
    view->m_editing = this;
    TRect r = DisplayRect();
    // A report row spans all columns, but the edit covers the first only. With columns of 120 and
    // 80 the 200 pixel row is cut to 120; a first column of 10 still gives an edit of 20.
    if (view->ViewStyle() == vsReport)
        r.Right = r.Left + std::max(view->Columns()->Count() ? view->Columns()->Items(0)->Width() : r.Width(), 20);
    static_cast<detail::TLabelEditor*>(view->m_editor)->Begin(r, m_caption);
    return true;
}

TRect TListItem::DisplayRect() const
{
    TCustomListView* view = ListView();
    return view ? view->ItemRect(Index()) : TRect{};
}

// Scrolls the report by the least amount that shows the row; the other styles do not scroll. With
// 5 visible rows and the top at 0, item 7 moves the top to 7 - 5 + 1 = 3, which shows rows 3 to 7.
// If no whole row fits, the item itself becomes the top.
void TListItem::MakeVisible()
{
    TCustomListView* view = ListView();
    if (!view || view->ViewStyle() != vsReport)
        return;
    int index = Index();
    int rows = std::max(view->VisibleRowCount(), 1);
    if (index < view->m_topIndex)
        view->m_topIndex = index;
    else if (index >= view->m_topIndex + rows)
        view->m_topIndex = index - rows + 1;
    view->Invalidate();
}

// Destroys the item either way, so the pointer must not be used afterwards. A listed item goes
// through its list so that OnDeletion is raised and the view drops its references.
void TListItem::Delete()
{
    if (m_owner)
        m_owner->Delete(Index());
    else
        Free();
}

void TListItems::Create(TCustomListView* owner)
{
    inherited::Create();
    m_owner = owner;
}

void TListItems::Destroy()
{
    Clear();
    inherited::Destroy();
}

void TListItems::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TListItems*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    // Holds sorting back until the copying is done. Otherwise the list could be re-sorted at each
    // Add and each copied caption, while the items are still half filled.
    TUpdateGuard update(*this);
    Clear();
    for (TListItem* item : other->m_items)
        Add()->Assign(item);
}

TListItem* TListItems::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format(SListIndexError, {index}));
    return m_items[static_cast<std::size_t>(index)];
}

TListItem* TListItems::Add()
{
    return Insert(Count());
}

// An index equal to Count() appends. With sorting on and no update running, ItemsChanged sorts at
// once: the new item may end up elsewhere, and OnCompare can see it before it has a caption. Use
// the returned pointer, not the index.
TListItem* TListItems::Insert(int index)
{
    if (index < 0 || index > Count())
        throw EListError(Format(SListIndexError, {index}));
    auto* item = New<TListItem>(this);
    m_items.insert(m_items.begin() + index, item);
    if (m_owner)
        m_owner->ItemsChanged();
    return item;
}

// Item() throws on a bad index before anything is changed. OnDeletion is raised while the item is
// still in the list with its index; then it is removed, cut off from the list so that nothing it
// does while being destroyed reaches the view, and freed.
void TListItems::Delete(int index)
{
    TListItem* item = Item(index);
    if (m_owner)
        m_owner->Delete(item);
    Remove(item);
    item->m_owner = nullptr;
    item->Free();
}

void TListItems::Remove(TListItem* item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    // The view holds plain pointers to items, so those to this one are dropped here. A running
    // edit of the item is cancelled, not accepted. The top index is pulled back into range: with
    // 10 items and the top at 9, removing one gives 8, and an empty list gives 0.
    if (TCustomListView* view = m_owner) {
        if (view->m_editing == item)
            view->EndEdit(false);
        if (view->m_focused == item)
            view->m_focused = nullptr;
        if (view->m_anchor == item)
            view->m_anchor = nullptr;
        view->m_topIndex = std::clamp(view->m_topIndex, 0, std::max(Count() - 1, 0));
        view->Invalidate();
    }
}

// Deletes from the end, so the remaining items need not be shifted. Each item goes through Delete
// and is announced to OnDeletion.
void TListItems::Clear()
{
    TUpdateGuard update(*this);
    while (!m_items.empty())
        Delete(Count() - 1);
}

int TListItems::IndexOf(const TListItem* item) const
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// Calls may nest. Until the outermost EndUpdate automatic sorting waits, but change events and
// repaint requests go on, and an explicit AlphaSort or CustomSort still runs.
void TListItems::BeginUpdate()
{
    ++m_updateCount;
}

void TListItems::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count does not fall below zero. Only the call that
    // brings it to zero triggers the postponed sort.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_owner)
        m_owner->ItemsChanged();
}

// ---------------------------------------------------------------------------
// TCustomListView

void TCustomListView::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_columns = New<TListColumns>(this);
    m_items = New<TListItems>(this);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 250, 150);
}

void TCustomListView::Destroy()
{
    // The items go first, each told to OnDeletion, then without the view.
    m_items->Clear();
    // Destroying the list runs Clear once more, whose EndUpdate would call ItemsChanged on this
    // view and read m_items while it is being freed.
    m_items->m_owner = nullptr;
    FreeAndNil(m_items);
    FreeAndNil(m_columns);
    inherited::Destroy();
}

void TCustomListView::SetViewStyle(TViewStyle style)
{
    if (style == m_viewStyle)
        return;
    // The edit was placed by the old style's layout, so it is ended before the layout changes.
    EndEdit(true);
    m_viewStyle = style;
    m_topIndex = 0;
    Invalidate();
}

void TCustomListView::SetMultiSelect(bool value)
{
    if (value == m_multiSelect)
        return;
    m_multiSelect = value;
    // A single-select list keeps its first selected item only.
    if (!value)
        if (TListItem* first = Selected())
            SetSelected(first);
}

void TCustomListView::SetRowSelect(bool value)
{
    if (value != m_rowSelect) {
        m_rowSelect = value;
        Invalidate();
    }
}

void TCustomListView::SetHideSelection(bool value)
{
    if (value != m_hideSelection) {
        m_hideSelection = value;
        Invalidate();
    }
}

void TCustomListView::SetShowColumnHeaders(bool value)
{
    if (value != m_showColumnHeaders) {
        m_showColumnHeaders = value;
        Invalidate();
    }
}

void TCustomListView::SetCheckboxes(bool value)
{
    if (value != m_checkboxes) {
        m_checkboxes = value;
        Invalidate();
    }
}

void TCustomListView::SetSortType(TSortType type)
{
    if (type == m_sortType)
        return;
    m_sortType = type;
    // Sorts at once unless an update is running. Going back to stNone leaves the items in their
    // sorted order, since the earlier one is not kept.
    SortIfNeeded();
}

void TCustomListView::SetLargeImages(TCustomImageList* images)
{
    SetWatched(this, m_largeImages, images);
    Invalidate();
}

void TCustomListView::SetSmallImages(TCustomImageList* images)
{
    SetWatched(this, m_smallImages, images);
    Invalidate();
}

void TCustomListView::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Separate tests, because one image list may serve as both large and small. An editor that
    // goes away is forgotten too, and EditCaption then makes a new one.
    if (component == m_largeImages)
        m_largeImages = nullptr;
    if (component == m_smallImages)
        m_smallImages = nullptr;
    if (component == m_editor)
        m_editor = nullptr;
}

// Selection

TListItem* TCustomListView::Selected() const
{
    // The first selected item in list order, which in a multi-select view need not be the focused
    // one.
    for (TListItem* item : m_items->m_items)
        if (item->m_selected)
            return item;
    return nullptr;
}

// Deselects the others before selecting the item. The loop runs over a copy because the handlers
// called by SelectItem may sort or add to m_items. Focus and anchor move to the item even if
// OnChanging refuses the selection; with null the selection is cleared and both stay where they
// are.
void TCustomListView::SetSelected(TListItem* item)
{
    for (TListItem* other : std::vector<TListItem*>(m_items->m_items))
        if (other != item && other->m_selected)
            SelectItem(other, false);
    if (item) {
        SelectItem(item, true);
        m_focused = item;
        m_anchor = item;
    }
}

int TCustomListView::ItemIndex() const
{
    TListItem* item = Selected();
    return item ? item->Index() : -1;
}

void TCustomListView::SetItemIndex(int index)
{
    // An index out of range, such as -1, clears the selection instead of throwing.
    SetSelected(index >= 0 && index < m_items->Count() ? m_items->Item(index) : nullptr);
}

void TCustomListView::SetItemFocused(TListItem* item)
{
    if (item != m_focused) {
        m_focused = item;
        Invalidate();
    }
}

int TCustomListView::SelCount() const
{
    return static_cast<int>(std::count_if(m_items->m_items.begin(), m_items->m_items.end(),
        [](const TListItem* i) { return i->m_selected; }));
}

void TCustomListView::ClearSelection()
{
    SetSelected(nullptr);
}

void TCustomListView::SelectAll()
{
    if (!m_multiSelect)
        return;
    for (TListItem* item : std::vector<TListItem*>(m_items->m_items))
        SelectItem(item, true);
}

// The path for changes to an item in a view: OnChanging may refuse, then the value is stored and
// OnChange told. The result says whether it was stored. Being a template defined here, it can be
// instantiated by the callers in this file only.
template<typename F>
bool TCustomListView::ChangeItem(TListItem* item, TItemChange change, F&& apply)
{
    if (!CanChange(item, change))
        return false;
    apply();
    Invalidate();
    Change(item, change);
    return true;
}

// Sets this one flag and leaves focus and anchor alone. An actual change raises OnChanging,
// OnChange and OnSelectItem in that order; setting the state the item already has raises nothing.
void TCustomListView::SelectItem(TListItem* item, bool selected)
{
    if (item->m_selected == selected)
        return;
    if (ChangeItem(item, ctState, [&] { item->m_selected = selected; }))
        DoSelectItem(item, selected);
}

// Takes the ends in either order, both included, and deselects what lies outside: 5 and 2 select
// items 2 to 5.
void TCustomListView::SelectRange(int from, int to)
{
    if (from > to)
        std::swap(from, to);
    for (int i = 0; i < m_items->Count(); ++i) {
        TListItem* item = m_items->Item(i);
        SelectItem(item, i >= from && i <= to);
    }
}

// Target of the navigation keys; an index past either end is clamped. Shift selects from the
// anchor and leaves it in place, so with the anchor at 2 and the focus at 4, Shift+Up selects 2 to
// 3 and drops 4. Ctrl moves the focus only. A plain move selects the item and makes it the new
// anchor.
void TCustomListView::MoveFocus(int index, TShiftState shift)
{
    if (m_items->Count() == 0)
        return;
    index = std::clamp(index, 0, m_items->Count() - 1);
    TListItem* item = m_items->Item(index);
    if (m_multiSelect && shift.Contains(ssShift) && m_anchor) {
        SelectRange(m_anchor->Index(), index);
        m_focused = item;
    } else if (m_multiSelect && shift.Contains(ssCtrl)) {
        m_focused = item;
    } else {
        SetSelected(item);
    }
    item->MakeVisible();
    Invalidate();
}

// Items and sorting

void TCustomListView::ItemsChanged()
{
    SortIfNeeded();
    Invalidate();
}

void TCustomListView::SortIfNeeded()
{
    // m_sorting stops a compare handler that sets a caption from starting a second sort inside the
    // running one.
    if (m_sortType != stNone && m_items->m_updateCount == 0 && !m_sorting)
        AlphaSort();
}

// Items that compare equal keep their order. The compare function must be consistent, as
// std::stable_sort requires. Selection, focus and anchor belong to the items and move with them,
// while the top index stays a position.
void TCustomListView::Sort(const std::function<int(TListItem*, TListItem*)>& compare)
{
    TRestore sorting(m_sorting, true);
    std::stable_sort(m_items->m_items.begin(), m_items->m_items.end(),
        [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
    Invalidate();
}

bool TCustomListView::AlphaSort()
{
    Sort([this](TListItem* a, TListItem* b) {
        // OnCompare takes precedence over the sort type, and a handler that leaves the result
        // alone declares the two items equal. Without it stData compares the data values; the
        // other types, stBoth and stNone included, compare captions.
        if (OnCompare) {
            int result = 0;
            OnCompare(this, a, b, 0, result);
            return result;
        }
        if (m_sortType == stData)
            return a->m_data < b->m_data ? -1 : (a->m_data > b->m_data ? 1 : 0);
        return AnsiCompareText(a->m_caption, b->m_caption);
    });
    return true;
}

// Sorts at once, whatever the sort type and even during an update. If a sort type is set, the next
// automatic sort replaces this order.
bool TCustomListView::CustomSort(TLVCompare compare, std::intptr_t data)
{
    if (!compare)
        return AlphaSort();
    Sort([&](TListItem* a, TListItem* b) { return compare(a, b, data); });
    return true;
}

// Editing

bool TCustomListView::IsEditing() const
{
    return m_editing != nullptr;
}

TCustomEdit* TCustomListView::EditControl() const
{
    return m_editing ? m_editor : nullptr;
}

// Reached from the editor's Done as well as from the view, for instance on a mouse click.
// m_editing is cleared before Close, so a call that comes back through the focus change finds no
// edit.
void TCustomListView::EndEdit(bool accept)
{
    if (!m_editing)
        return;
    TListItem* item = m_editing;
    m_editing = nullptr;
    AnsiString text = static_cast<detail::TLabelEditor*>(m_editor)->Close();
    if (!accept)
        return;
    // OnEdited gets the text by reference and may rewrite it before it is stored, and it is raised
    // even if the text is unchanged. SetCaption can still be refused by OnChanging, and may
    // re-sort the list.
    Edit(item, text);
    item->SetCaption(text);
}

// Override points

bool TCustomListView::CanChange(TListItem* item, TItemChange change)
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, item, change, allow);
    return allow;
}

void TCustomListView::Change(TListItem* item, TItemChange change)
{
    if (OnChange)
        OnChange(this, item, change);
}

void TCustomListView::DoSelectItem(TListItem* item, bool selected)
{
    if (OnSelectItem)
        OnSelectItem(this, item, selected);
}

bool TCustomListView::CanEdit(TListItem* item)
{
    bool allow = true;
    if (OnEditing)
        OnEditing(this, item, allow);
    return allow;
}

void TCustomListView::Edit(TListItem* item, AnsiString& text)
{
    if (OnEdited)
        OnEdited(this, item, text);
}

void TCustomListView::ColClick(TListColumn* column)
{
    if (OnColumnClick)
        OnColumnClick(this, column);
}

// Only raises the event; TListItems::Delete calls it first and then removes and frees the item
// itself.
void TCustomListView::Delete(TListItem* item)
{
    if (OnDeletion)
        OnDeletion(this, item);
}

// Geometry

int TCustomListView::HeaderHeight() const
{
    // Zero without a header, which lets the hit tests compare y with it in all view styles.
    return m_viewStyle == vsReport && m_showColumnHeaders ? 17 : 0;
}

// Small images 24 pixels high give rows of 25. The minimum of 17 also keeps the divisions by this
// height in PerLine and VisibleRowCount away from zero.
int TCustomListView::RowHeight() const
{
    return std::max(17, m_smallImages ? m_smallImages->Height() + 1 : 0);
}

// Passing the column count gives the total width, which ItemRect uses for a row, and passing i + 1
// gives the right edge of column i. With widths 50 and 80, ColumnLeft(2) is 130.
int TCustomListView::ColumnLeft(int column) const
{
    int x = 0;
    for (int i = 0; i < column && i < m_columns->Count(); ++i)
        x += m_columns->Items(i)->Width();
    return x;
}

int TCustomListView::AutoColumnWidth(int column, bool captionOnly) const
{
    TCanvas* c = Canvas();
    int width = c->TextWidth(m_columns->Items(column)->Caption());
    if (!captionOnly) {
        width = 0;
        for (TListItem* item : m_items->m_items) {
            // Column 0 shows the caption and column n the sub-item n - 1; a missing sub-item
            // counts as empty.
            AnsiString text = column == 0 ? item->m_caption
                : (column - 1 < item->m_subItems->Count() ? item->m_subItems->Strings(column - 1) : AnsiString());
            width = std::max(width, c->TextWidth(text));
        }
    }
    // The 12 pixels are the margins of 6 left and right that Paint and DrawItem leave around
    // header and sub-item texts.
    return width + 12;
}

int TCustomListView::CellWidth() const
{
    if (m_viewStyle == vsIcon)
        return std::max(IconCellWidth, m_largeImages ? m_largeImages->Width() + 16 : 0);
    int width = 0;
    for (TListItem* item : m_items->m_items)
        width = std::max(width, Canvas()->TextWidth(item->m_caption));
    // The widest caption sets the width for all cells. A caption of 60 pixels with 16 pixel images
    // and check boxes gives 60 + 12 + 18 + 17 = 107.
    return width + 12 + (m_smallImages ? m_smallImages->Width() + 2 : 0) + (m_checkboxes ? CheckSize + 4 : 0);
}

int TCustomListView::CellHeight() const
{
    // Leaves room for the image, or 32 pixels without a list, and two text lines. With a text
    // height of 13 that is 32 + 26 + 8 = 66.
    if (m_viewStyle == vsIcon)
        return (m_largeImages ? m_largeImages->Height() : 32) + 2 * Canvas()->TextHeight("Wg") + 8;
    return RowHeight();
}

// Items in one line of the grid: in vsList a line is a column and depends on the height, otherwise
// it is a row. A client width of 250 with cells of 75 holds 3. At least 1, because ItemRect
// divides by it.
int TCustomListView::PerLine() const
{
    if (m_viewStyle == vsList)
        return std::max(ClientHeight() / RowHeight(), 1);
    return std::max(ClientWidth() / std::max(CellWidth(), 1), 1);
}

TRect TCustomListView::ItemRect(int index) const
{
    if (index < 0 || index >= m_items->Count())
        return {};
    switch (m_viewStyle) {
    case vsReport: {
        int width = m_columns->Count() ? ColumnLeft(m_columns->Count()) : ClientWidth();
        // Rows are placed relative to the top index, so rows scrolled off get a position above the
        // header. With the top at 3 and header and rows of 17, item 5 starts at 17 + 2 * 17 = 51.
        return Bounds(0, HeaderHeight() + (index - m_topIndex) * RowHeight(), width, RowHeight());
    }
    case vsList: {
        int rows = PerLine();
        // Fills each column downwards before starting the next: with 8 rows, item 10 is in column
        // 1, row 2. The default case below fills rows first.
        return Bounds(index / rows * CellWidth(), index % rows * RowHeight(), CellWidth(), RowHeight());
    }
    default: {
        int perLine = PerLine();
        return Bounds(index % perLine * CellWidth(), index / perLine * CellHeight(), CellWidth(), CellHeight());
    }
    }
}

// Empty where no box is shown, so MouseDown's test for a click on the box fails there by itself.
// In a row of 17 the box starts (17 - 13) / 2 = 2 pixels down.
TRect TCustomListView::CheckRect(int index) const
{
    TRect r = ItemRect(index);
    if (!m_checkboxes || r.IsEmpty() || m_viewStyle == vsIcon)
        return {};
    return Bounds(r.Left + 2, r.Top + (r.Height() - CheckSize) / 2, CheckSize, CheckSize);
}

int TCustomListView::VisibleRowCount() const
{
    // Counts whole rows only: a height of 150 less a header of 17 leaves 133, which holds 7 rows
    // of 17.
    return std::max((ClientHeight() - HeaderHeight()) / RowHeight(), 0);
}

TListItem* TCustomListView::TopItem() const
{
    if (m_viewStyle != vsReport)
        return m_items->Count() ? m_items->Item(0) : nullptr;
    return m_topIndex < m_items->Count() ? m_items->Item(m_topIndex) : nullptr;
}

TListItem* TCustomListView::GetItemAt(int x, int y) const
{
    if (y < HeaderHeight())
        return nullptr;
    for (int i = m_viewStyle == vsReport ? m_topIndex : 0; i < m_items->Count(); ++i) {
        TRect r = ItemRect(i);
        // Later items lie further down, so the search can stop here. In vsList the next column
        // starts at the top again, so an item below the edge does not end it.
        if (r.Top >= ClientHeight() && m_viewStyle != vsList)
            break;
        if (r.Contains({x, y}))
            return m_items->Item(i);
    }
    return nullptr;
}

// Keys and mouse

void TCustomListView::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    // A zero key means that the inherited code or a handler has used it up.
    if (key == 0 || m_items->Count() == 0)
        return;
    int at = m_focused ? m_focused->Index() : -1;
    bool vertical = m_viewStyle == vsReport || m_viewStyle == vsList;
    // Distance between neighbours across lines. In vsList with 8 rows and the focus on 10, Up goes
    // to 9 and Right to 18; in the icon styles Up and Down move by a line and Left and Right by
    // one.
    int line = m_viewStyle == vsReport ? 1 : PerLine();
    int page = std::max(VisibleRowCount(), 1);
    int next = at;
    switch (key) {
    case VK_UP: next = at < 0 ? 0 : at - (vertical ? 1 : line); break;
    case VK_DOWN: next = at < 0 ? 0 : at + (vertical ? 1 : line); break;
    case VK_LEFT:
        if (m_viewStyle == vsReport)
            return;
        next = at < 0 ? 0 : at - (m_viewStyle == vsList ? line : 1);
        break;
    case VK_RIGHT:
        if (m_viewStyle == vsReport)
            return;
        next = at < 0 ? 0 : at + (m_viewStyle == vsList ? line : 1);
        break;
    case VK_HOME: next = 0; break;
    case VK_END: next = m_items->Count() - 1; break;
    // Without a focused item at is -1, so Page Up aims below zero and Page Down at page - 1.
    // MoveFocus clamps both to the list.
    case VK_PRIOR: next = at - page; break;
    case VK_NEXT: next = at + page; break;
    case VK_SPACE:
        // With check boxes Space toggles the box, so Ctrl+Space changes the selection only in a
        // list without them. If neither applies the key is left unused.
        if (m_checkboxes && m_focused) {
            m_focused->SetChecked(!m_focused->Checked());
            key = 0;
        } else if (m_multiSelect && shift.Contains(ssCtrl) && m_focused) {
            SelectItem(m_focused, !m_focused->m_selected);
            key = 0;
        }
        return;
    case VK_F2:
        if (m_focused)
            m_focused->EditCaption();
        key = 0;
        return;
    default:
        return;
    }
    MoveFocus(next, shift);
    key = 0;
}

void TCustomListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        // Accepting the edit may re-sort the items, so it happens before the click is matched to
        // one.
        EndEdit(true);
        if (y < HeaderHeight()) {
            for (int i = 0; i < m_columns->Count(); ++i)
                if (x >= ColumnLeft(i) && x < ColumnLeft(i + 1)) {
                    ColClick(m_columns->Items(i));
                    break;
                }
        } else if (TListItem* item = GetItemAt(x, y)) {
            // A click on the box toggles it and leaves selection and focus as they are.
            if (CheckRect(item->Index()).Contains({x, y})) {
                item->SetChecked(!item->Checked());
            } else if (m_multiSelect && shift.Contains(ssCtrl)) {
                // Ctrl is tested before Shift here, the other way round from MoveFocus. A Ctrl
                // click moves the anchor even when it deselects; a Shift click keeps it, so the
                // range can be drawn again from the same item.
                SelectItem(item, !item->m_selected);
                m_focused = item;
                m_anchor = item;
            } else if (m_multiSelect && shift.Contains(ssShift) && m_anchor) {
                SelectRange(m_anchor->Index(), item->Index());
                m_focused = item;
            } else {
                SetSelected(item);
            }
            // m_focused is assigned directly above, without SetItemFocused, so the redraw has to
            // be asked for here.
            Invalidate();
        } else if (!shift.Contains(ssCtrl)) {
            ClearSelection();
        }
    }
    // Runs last, so whatever it triggers sees the new selection.
    inherited::MouseDown(button, shift, x, y);
}

void TCustomListView::DoExit()
{
    inherited::DoExit();
    // The focus rectangle, and with HideSelection the highlight, depend on the focus and have to
    // be redrawn.
    Invalidate();
}

// Painting

void TCustomListView::DrawItem(int index, const TRect& rect)
{
    TCanvas* c = Canvas();
    TListItem* item = m_items->Item(index);
    bool showSelection = item->m_selected && (ContainsFocus() || !m_hideSelection);
    int x = rect.Left + 2;
    if (m_checkboxes && m_viewStyle != vsIcon) {
        TRect box = CheckRect(index);
        c->Brush()->SetColor(clWindow);
        c->Pen()->SetColor(clBtnShadow);
        c->Rectangle(box);
        if (item->m_checked) {
            c->Pen()->SetColor(clWindowText);
            c->MoveTo(box.Left + 3, box.Top + 6);
            c->LineTo(box.Left + 5, box.Top + 9);
            c->LineTo(box.Left + 10, box.Top + 3);
        }
        x = box.Right + 4;
    }
    TCustomImageList* images = m_viewStyle == vsIcon ? m_largeImages : m_smallImages;
    int textHeight = c->TextHeight("Wg");
    TRect label;
    if (m_viewStyle == vsIcon) {
        int imageHeight = images ? images->Height() : 32;
        if (images && item->m_imageIndex >= 0)
            images->Draw(c, rect.Left + (rect.Width() - images->Width()) / 2, rect.Top + 2, item->m_imageIndex);
        int w = std::min(c->TextWidth(item->m_caption) + 4, rect.Width());
        label = Bounds(rect.Left + (rect.Width() - w) / 2, rect.Top + imageHeight + 4, w, textHeight + 2);
    } else {
        if (images && item->m_imageIndex >= 0)
            images->Draw(c, x, rect.Top + (rect.Height() - images->Height()) / 2, item->m_imageIndex);
        // The space is kept even if this item has no image, so that the captions line up.
        if (images)
            x += images->Width() + 2;
        int right = m_viewStyle == vsReport && m_columns->Count() ? m_columns->Items(0)->Width() : rect.Right;
        // With RowSelect the highlight runs to the end of the row, otherwise it fits the text and
        // stops at the first column's edge. With that edge at 50 and x at 37 after box and image,
        // a text of 40 gets 13 pixels. If box and image already pass the edge, the width becomes
        // 0.
        int w = m_viewStyle == vsReport && m_rowSelect ? rect.Right - x : std::min(c->TextWidth(item->m_caption) + 4, right - x);
        label = Rect(x, rect.Top + 1, x + std::max(w, 0), rect.Bottom - 1);
    }
    // The previous item or the header left the brush clear, and the fill needs it solid. It is
    // cleared again afterwards so that the text is drawn without a background of its own.
    c->Brush()->SetStyle(bsSolid);
    if (showSelection) {
        c->Brush()->SetColor(clHighlight);
        c->FillRect(label);
        c->Font()->SetColor(clHighlightText);
    } else {
        // Set for each unselected item, since the one before may have left the highlight colour in
        // the font.
        c->Font()->SetColor(Font()->Color());
    }
    c->Brush()->SetStyle(bsClear);
    TRect textRect = label;
    textRect.Left += 2;
    unsigned format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (m_viewStyle == vsIcon ? unsigned(DT_CENTER) : 0u);
    c->DrawText(item->m_caption, textRect, format);
    if (m_viewStyle == vsReport) {
        for (int col = 1; col < m_columns->Count(); ++col) {
            if (col - 1 >= item->m_subItems->Count())
                break;
            TListColumn* column = m_columns->Items(col);
            TRect cell = Rect(ColumnLeft(col) + 6, rect.Top, ColumnLeft(col) + column->Width() - 6, rect.Bottom);
            // The caption may have been drawn in the highlight colour; the sub-items keep it only
            // if the highlight extends under them.
            if (!(showSelection && m_rowSelect))
                c->Font()->SetColor(Font()->Color());
            c->DrawText(item->m_subItems->Strings(col - 1), cell,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | AlignmentFormat(column->Alignment()));
        }
    }
    if (item == m_focused && ContainsFocus())
        c->DrawFocusRect(label);
}

void TCustomListView::Paint()
{
    TCanvas* c = Canvas();
    // Comes before the layout, because the cell sizes are measured with the canvas and would
    // otherwise depend on the font left in it.
    c->Font()->Assign(Font());
    if (int h = HeaderHeight()) {
        for (int i = 0; i < m_columns->Count(); ++i) {
            TListColumn* column = m_columns->Items(i);
            TRect r = Bounds(ColumnLeft(i), 0, column->Width(), h);
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(clBtnFace);
            c->FillRect(r);
            DrawBevel(c, r);
            c->Brush()->SetStyle(bsClear);
            c->Font()->SetColor(clBtnText);
            TRect tr = Rect(r.Left + 6, r.Top, r.Right - 6, r.Bottom);
            c->DrawText(column->Caption(), tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | AlignmentFormat(column->Alignment()));
        }
    }
    TRect client = ClientRect();
    for (int i = m_viewStyle == vsReport ? m_topIndex : 0; i < m_items->Count(); ++i) {
        TRect r = ItemRect(i);
        if (m_viewStyle != vsList && r.Top >= client.Bottom)
            break;
        // In vsList the columns run to the right, so once one starts beyond the edge no later item
        // is visible.
        if (r.Left >= client.Right)
            break;
        DrawItem(i, r);
    }
}

void TCustomListView::DeclareProperties(TPropertyRegistrar& r)
{
    // The properties are tied to the ordinary setters, so setting them this way has the same
    // effects: SortType sorts, ViewStyle ends a running edit.
    r.For<TCustomListView>()
        .Class("Columns", &TCustomListView::Columns, &TCustomListView::SetColumns)
        .Enum("ViewStyle", TypeInfoTViewStyle(), &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle).Default(vsIcon)
        .Boolean("MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect).Default(0)
        .Boolean("RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect).Default(0)
        .Boolean("ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly).Default(0)
        .Boolean("HideSelection", &TCustomListView::HideSelection, &TCustomListView::SetHideSelection).Default(1)
        .Boolean("ShowColumnHeaders", &TCustomListView::ShowColumnHeaders, &TCustomListView::SetShowColumnHeaders).Default(1)
        .Boolean("Checkboxes", &TCustomListView::Checkboxes, &TCustomListView::SetCheckboxes).Default(0)
        .Enum("SortType", TypeInfoTSortType(), &TCustomListView::SortType, &TCustomListView::SetSortType).Default(stNone)
        .Class("LargeImages", &TCustomListView::LargeImages, &TCustomListView::SetLargeImages)
        .Class("SmallImages", &TCustomListView::SmallImages, &TCustomListView::SetSmallImages)
        .Event("OnSelectItem", &TCustomListView::OnSelectItem)
        .Event("OnChange", &TCustomListView::OnChange)
        .Event("OnChanging", &TCustomListView::OnChanging)
        .Event("OnEditing", &TCustomListView::OnEditing)
        .Event("OnEdited", &TCustomListView::OnEdited)
        .Event("OnColumnClick", &TCustomListView::OnColumnClick)
        .Event("OnCompare", &TCustomListView::OnCompare)
        .Event("OnDeletion", &TCustomListView::OnDeletion);
}
