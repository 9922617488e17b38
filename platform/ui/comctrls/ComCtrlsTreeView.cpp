// The tree view: nodes, expansion, selection, keys, mouse, in-place editing
// and painting.

#include "platform/ui/comctrls/ComCtrls.h"

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/comctrls/ComCtrlsEdit_p.h"
#include "platform/ui/core/ImgList.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TTreeNode

void TTreeNode::Create(TTreeNodes* owner)
{
    inherited::Create();
    // The node reaches its view through this list, so clearing the list's own owner cuts all its
    // nodes off from the view.
    m_owner = owner;
}

void TTreeNode::Destroy()
{
    // Frees the subtree without telling the view. TTreeNodes::Delete, which does tell it, empties
    // the children before it frees a node.
    for (TTreeNode* child : m_children)
        child->Free();
    m_children.clear();
    inherited::Destroy();
}

TCustomTreeView* TTreeNode::TreeView() const
{
    return m_owner ? m_owner->Owner() : nullptr;
}

int TTreeNode::Level() const
{
    int level = 0;
    for (TTreeNode* p = m_parent; p; p = p->m_parent)
        ++level;
    return level;
}

// Searches the parent's children, or the root list for a node without a parent, so the cost grows
// with the number of siblings.
int TTreeNode::Index() const
{
    const auto& siblings = m_parent ? m_parent->m_children : m_owner->m_roots;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

// Position in a walk of the whole tree, closed branches included. If root A has children B and C,
// the next root D has index 3.
int TTreeNode::AbsoluteIndex() const
{
    int index = 0;
    for (TTreeNode* n = m_owner->GetFirstNode(); n && n != this; n = n->GetNext())
        ++index;
    return index;
}

// Changes the text without asking or firing any edit event; those belong to in-place editing.
void TTreeNode::SetText(const AnsiString& text)
{
    if (text != m_text) {
        m_text = text;
        if (TreeView())
            TreeView()->Invalidate();
    }
}

void TTreeNode::SetImageIndex(int index)
{
    if (index != m_imageIndex) {
        m_imageIndex = index;
        if (TreeView())
            TreeView()->Invalidate();
    }
}

TTreeNode* TTreeNode::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format(SListIndexError, {index}));
    return m_children[static_cast<std::size_t>(index)];
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    const auto& siblings = m_parent ? m_parent->m_children : m_owner->m_roots;
    int i = Index();
    return i + 1 < static_cast<int>(siblings.size()) ? siblings[static_cast<std::size_t>(i + 1)] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
    const auto& siblings = m_parent ? m_parent->m_children : m_owner->m_roots;
    int i = Index();
    return i > 0 ? siblings[static_cast<std::size_t>(i - 1)] : nullptr;
}

// Walks the tree parent first: the first child, else the next sibling, else the next sibling of
// the nearest ancestor that has one. Null ends the walk.
TTreeNode* TTreeNode::GetNext() const
{
    if (!m_children.empty())
        return m_children.front();
    for (const TTreeNode* n = this; n; n = n->m_parent)
        if (TTreeNode* next = n->GetNextSibling())
            return next;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrev() const
{
    TTreeNode* prev = GetPrevSibling();
    if (!prev)
        return m_parent;
    // The node just before is the deepest last descendant of the previous sibling, which makes
    // this the reverse of GetNext.
    while (!prev->m_children.empty())
        prev = prev->m_children.back();
    return prev;
}

// Like GetNext, but closed nodes are not entered. Ancestors are not checked, so the result is a
// row on screen only if the start node is one; start from such a node.
TTreeNode* TTreeNode::GetNextVisible() const
{
    // Both tests are needed, because a node without children can be marked expanded as well.
    if (m_expanded && !m_children.empty())
        return m_children.front();
    for (const TTreeNode* n = this; n; n = n->m_parent)
        if (TTreeNode* next = n->GetNextSibling())
            return next;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const
{
    TTreeNode* prev = GetPrevSibling();
    if (!prev)
        return m_parent;
    while (prev->m_expanded && !prev->m_children.empty())
        prev = prev->m_children.back();
    return prev;
}

void TTreeNode::SetExpanded(bool value)
{
    if (value == m_expanded)
        return;
    // The view asks its handlers first and may refuse, so m_expanded can be unchanged afterwards.
    // A node without a view just takes the value.
    if (TCustomTreeView* view = TreeView())
        view->SetNodeExpanded(this, value);
    else
        m_expanded = value;
}

void TTreeNode::Expand(bool recurse)
{
    SetExpanded(true);
    // Loops over a copy, because handlers fired while a child opens may add children here, which
    // would invalidate iterators into m_children. The children are opened even if this node
    // refused.
    if (recurse)
        for (TTreeNode* child : std::vector<TTreeNode*>(m_children))
            child->Expand(true);
}

void TTreeNode::Collapse(bool recurse)
{
    // This node closes before its children, so a selection further down moves to this node
    // directly.
    SetExpanded(false);
    if (recurse)
        for (TTreeNode* child : std::vector<TTreeNode*>(m_children))
            child->Collapse(true);
}

// True when every ancestor is open. It says nothing about scrolling: such a node can still lie
// outside the window.
bool TTreeNode::IsVisible() const
{
    for (TTreeNode* p = m_parent; p; p = p->m_parent)
        if (!p->m_expanded)
            return false;
    return true;
}

void TTreeNode::MakeVisible()
{
    // The parents open from the top down.
    std::vector<TTreeNode*> parents;
    for (TTreeNode* p = m_parent; p; p = p->m_parent)
        parents.insert(parents.begin(), p);
    // An OnExpanding handler can refuse one of these. The node then stays hidden, and ScrollInView
    // returns without scrolling.
    for (TTreeNode* p : parents)
        p->SetExpanded(true);
    if (TCustomTreeView* view = TreeView())
        view->ScrollInView(this);
}

bool TTreeNode::Selected() const
{
    return TreeView() && TreeView()->Selected() == this;
}

void TTreeNode::SetSelected(bool value)
{
    TCustomTreeView* view = TreeView();
    if (!view)
        return;
    // False clears the selection only if this node holds it, so deselecting one node does not
    // disturb another.
    if (value)
        view->SetSelected(this);
    else if (Selected())
        view->SetSelected(nullptr);
}

void TTreeNode::Delete()
{
    m_owner->Delete(this);
}

void TTreeNode::DeleteChildren()
{
    // Takes the last child each time, and each one goes through the list's Delete so that the view
    // hears of it.
    while (!m_children.empty())
        m_owner->Delete(m_children.back());
}

bool TTreeNode::EditText()
{
    TCustomTreeView* view = TreeView();
    return view && view->BeginEdit(this);
}

// ---------------------------------------------------------------------------
// TTreeNodes

void TTreeNodes::Create(TCustomTreeView* owner)
{
    inherited::Create();
    m_owner = owner;
}

void TTreeNodes::Destroy()
{
    // Clears through Delete, so nodes still present are reported if a view is attached.
    Clear();
    inherited::Destroy();
}

// Counts by walking the whole tree. Item(i) walks as well, so a loop over indexes takes quadratic
// time; GetFirstNode and GetNext visit the same nodes in one pass.
int TTreeNodes::Count() const
{
    int n = 0;
    for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext())
        ++n;
    return n;
}

TTreeNode* TTreeNodes::Item(int index) const
{
    int i = 0;
    for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext(), ++i)
        if (i == index)
            return node;
    throw EListError(Format(SListIndexError, {index}));
}

// All the Add and Insert variants end here; they differ only in the parent and index they work
// out.
TTreeNode* TTreeNodes::InsertNode(TTreeNode* parent, int index, const AnsiString& text, void* data)
{
    auto* node = New<TTreeNode>(this);
    node->m_parent = parent;
    node->m_text = text;
    node->m_data = data;
    auto& siblings = Siblings(parent);
    // The index is clamped, so a value beyond the end appends and a negative one puts the node
    // first.
    siblings.insert(siblings.begin() + std::clamp(index, 0, static_cast<int>(siblings.size())), node);
    if (m_owner) {
        // The first node of an empty tree becomes the top row. Painting and hit testing start from
        // m_topItem and would find nothing without it.
        if (!m_owner->m_topItem)
            m_owner->m_topItem = node;
        m_owner->Invalidate();
    }
    return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text)
{
    return AddObject(sibling, text, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& text, void* data)
{
    // The sibling only tells which level is meant. The node goes to the end of that level, not
    // next to the sibling, and null means the root level.
    TTreeNode* parent = sibling ? sibling->m_parent : nullptr;
    return InsertNode(parent, static_cast<int>(Siblings(parent).size()), text, data);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const AnsiString& text)
{
    return InsertNode(sibling ? sibling->m_parent : nullptr, 0, text, nullptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text)
{
    return AddChildObject(parent, text, nullptr);
}

// Unlike AddObject, the node passed is the parent itself, and the new node becomes its last child.
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data)
{
    return InsertNode(parent, static_cast<int>(Siblings(parent).size()), text, data);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const AnsiString& text)
{
    return InsertNode(parent, 0, text, nullptr);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const AnsiString& text)
{
    if (!sibling)
        return Add(nullptr, text);
    // Takes the sibling's index and pushes it one down, so the new node stands right before it.
    // With a null sibling the node is appended to the roots.
    return InsertNode(sibling->m_parent, sibling->Index(), text, nullptr);
}

void TTreeNodes::Delete(TTreeNode* node)
{
    if (!node)
        return;
    // Children go first, deepest last-first, each told to the view.
    while (!node->m_children.empty())
        Delete(node->m_children.back());
    // Called while the node is still linked, because the view looks at its siblings and parent to
    // choose a new selection and top row.
    if (m_owner)
        m_owner->NodeRemoving(node);
    auto& siblings = Siblings(node->m_parent);
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    node->Free();
    if (m_owner)
        m_owner->Invalidate();
}

void TTreeNodes::Clear()
{
    // Removes roots from the back, so erasing does not shift the remaining ones.
    while (!m_roots.empty())
        Delete(m_roots.back());
}

void TTreeNodes::BeginUpdate()
{
    ++m_updateCount;
}

void TTreeNodes::EndUpdate()
{
    // Calls may nest, and the last one repaints. An EndUpdate without a BeginUpdate is ignored,
    // because the count is tested before it is lowered.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_owner)
        m_owner->Invalidate();
}

// ---------------------------------------------------------------------------
// TCustomTreeView

void TCustomTreeView::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_items = New<TTreeNodes>(this);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 121, 97);
}

void TCustomTreeView::Destroy()
{
    // Cleared while the list still knows its view, so OnDeletion fires for each node. The owner is
    // cut afterwards, and the list's own Destroy cannot call back into this view.
    m_items->Clear();
    m_items->m_owner = nullptr;
    FreeAndNil(m_items);
    inherited::Destroy();
}

void TCustomTreeView::NodeRemoving(TTreeNode* node)
{
    // An edit on the node is dropped without storing its text, since the node is about to go.
    if (m_editing == node)
        EndEdit(false);
    // This is the view's own Delete, which only fires OnDeletion; the node is still intact for the
    // handler.
    Delete(node);
    // During destruction no neighbour is selected and no change is reported; the pointers are just
    // dropped.
    if (ComponentState().Contains(csDestroying)) {
        m_selected = nullptr;
        m_topItem = nullptr;
        return;
    }
    // The row above becomes the top, or the next sibling if there is none above. The node's
    // children are gone by now, so the next sibling is the row that follows. Deleting the last
    // node leaves null.
    if (m_topItem == node)
        m_topItem = node->GetPrevVisible() ? node->GetPrevVisible() : node->GetNextSibling();
    if (m_selected == node) {
        // The selection moves on to a neighbour, as the user sees it.
        TTreeNode* next = node->GetNextSibling();
        if (!next)
            next = node->GetPrevSibling();
        if (!next)
            next = node->Parent();
        // Cleared first, so no pointer to the removed node remains if OnChanging refuses the
        // neighbour; nothing is selected then. The neighbour is the next sibling, else the
        // previous one, else the parent.
        m_selected = nullptr;
        if (next)
            Select(next);
        else
            Change(nullptr);
    }
}

void TCustomTreeView::SetSelected(TTreeNode* node)
{
    if (node != m_selected)
        Select(node);
}

// Asks, commits a running edit, switches, scrolls, then reports. Returns false only if OnChanging
// refused; selecting the current node again returns true without events.
bool TCustomTreeView::Select(TTreeNode* node)
{
    if (node == m_selected)
        return true;
    if (!CanChange(node))
        return false;
    EndEdit(true);
    // Set before OnChange fires, so the handler reads the new selection from the view.
    m_selected = node;
    if (node)
        node->MakeVisible();
    Invalidate();
    Change(node);
    return true;
}

// With a view attached, opening and closing pass through here, whether from code, keys or mouse.
// Returns false if a handler refused.
bool TCustomTreeView::SetNodeExpanded(TTreeNode* node, bool expanded)
{
    if (node->m_expanded == expanded)
        return true;
    if (expanded ? !CanExpand(node) : !CanCollapse(node))
        return false;
    // Set before the checks below, because IsVisible on the top item has to see the node as closed
    // already.
    node->m_expanded = expanded;
    // A collapsed node's selected descendant gives the selection to it.
    if (!expanded && m_selected && m_selected != node) {
        for (TTreeNode* p = m_selected->m_parent; p; p = p->m_parent)
            if (p == node) {
                // This is an ordinary selection change with its events, so OnChanging can refuse
                // it and the hidden node then stays selected.
                Select(node);
                break;
            }
    }
    // If the top row was inside the closed branch, the closed node takes its place, as drawing
    // must start from a row that is showing.
    if (!expanded && m_topItem && !m_topItem->IsVisible())
        m_topItem = node;
    Invalidate();
    if (expanded)
        Expand(node);
    else
        Collapse(node);
    return true;
}

void TCustomTreeView::SetTopItem(TTreeNode* node)
{
    // Null and hidden nodes are ignored: rows are counted from the top item with GetNextVisible,
    // which needs a showing node to start from.
    if (node && node->IsVisible() && node != m_topItem) {
        m_topItem = node;
        Invalidate();
    }
}

void TCustomTreeView::FullExpand()
{
    // Goes over the roots only; Expand(true) takes care of everything below each.
    for (TTreeNode* node = m_items->GetFirstNode(); node; node = node->GetNextSibling())
        node->Expand(true);
}

void TCustomTreeView::FullCollapse()
{
    for (TTreeNode* node = m_items->GetFirstNode(); node; node = node->GetNextSibling())
        node->Collapse(true);
}

void TCustomTreeView::SetIndent(int value)
{
    if (value != m_indent) {
        m_indent = value;
        Invalidate();
    }
}

void TCustomTreeView::SetShowLines(bool value)
{
    if (value != m_showLines) {
        m_showLines = value;
        Invalidate();
    }
}

void TCustomTreeView::SetShowButtons(bool value)
{
    if (value != m_showButtons) {
        m_showButtons = value;
        Invalidate();
    }
}

void TCustomTreeView::SetShowRoot(bool value)
{
    if (value != m_showRoot) {
        m_showRoot = value;
        Invalidate();
    }
}

void TCustomTreeView::SetHideSelection(bool value)
{
    if (value != m_hideSelection) {
        m_hideSelection = value;
        Invalidate();
    }
}

void TCustomTreeView::SetImages(TCustomImageList* images)
{
    SetWatched(this, m_images, images);
    Invalidate();
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Forget the image list or editor that is going away. The next BeginEdit makes a new editor
    // when the pointer is null.
    if (component == m_images)
        m_images = nullptr;
    if (component == m_editor)
        m_editor = nullptr;
}

// Override points

bool TCustomTreeView::CanChange(TTreeNode* node)
{
    // Without a handler the change is allowed. The other Can methods work the same way.
    bool allow = true;
    if (OnChanging)
        OnChanging(this, node, allow);
    return allow;
}

void TCustomTreeView::Change(TTreeNode* node)
{
    if (OnChange)
        OnChange(this, node);
}

bool TCustomTreeView::CanExpand(TTreeNode* node)
{
    bool allow = true;
    if (OnExpanding)
        OnExpanding(this, node, allow);
    return allow;
}

void TCustomTreeView::Expand(TTreeNode* node)
{
    if (OnExpanded)
        OnExpanded(this, node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* node)
{
    bool allow = true;
    if (OnCollapsing)
        OnCollapsing(this, node, allow);
    return allow;
}

void TCustomTreeView::Collapse(TTreeNode* node)
{
    if (OnCollapsed)
        OnCollapsed(this, node);
}

bool TCustomTreeView::CanEdit(TTreeNode* node)
{
    bool allow = true;
    if (OnEditing)
        OnEditing(this, node, allow);
    return allow;
}

void TCustomTreeView::Edit(TTreeNode* node, AnsiString& text)
{
    // The handler gets the text by reference, and EndEdit stores whatever it leaves there. To
    // refuse, it can put the old text back.
    if (OnEdited)
        OnEdited(this, node, text);
}

void TCustomTreeView::Delete(TTreeNode* node)
{
    if (OnDeletion)
        OnDeletion(this, node);
}

// Editing

bool TCustomTreeView::IsEditing() const
{
    return m_editing != nullptr;
}

TCustomEdit* TCustomTreeView::EditControl() const
{
    // The editor object is kept between edits, so it is handed out only while one is running.
    return m_editing ? m_editor : nullptr;
}

bool TCustomTreeView::BeginEdit(TTreeNode* node)
{
    // Read-only is tested first, so a read-only tree does not even fire OnEditing.
    if (m_readOnly || !CanEdit(node))
        return false;
    EndEdit(true);
    // Must come before NodeRect, which gives an empty rectangle for a node that is hidden or
    // scrolled out.
    node->MakeVisible();
    // Made at the first edit and reused later. It reports its end through the callback, which
    // leads to EndEdit.
    if (!m_editor)
        m_editor = detail::TLabelEditor::Make(this, [this](bool accept) { EndEdit(accept); });
    m_editing = node;
    TRect r = NodeRect(node);
    r.Left = TextLeft(node);
    // The text width plus 16, but at least 40: a text 10 wide gets 40, one 60 wide gets 76.
    r.Right = std::max(r.Left + Canvas()->TextWidth(node->Text()) + 16, r.Left + 40);
    static_cast<detail::TLabelEditor*>(m_editor)->Begin(r, node->Text());
    return true;
}

void TCustomTreeView::EndEdit(bool accept)
{
    if (!m_editing)
        return;
    TTreeNode* node = m_editing;
    // Cleared before Close, so if closing the editor or a handler leads back here, the second call
    // returns at once and the text is stored once.
    m_editing = nullptr;
    AnsiString text = static_cast<detail::TLabelEditor*>(m_editor)->Close();
    if (!accept)
        return;
    Edit(node, text);
    node->SetText(text);
}

// Geometry

int TCustomTreeView::RowHeight() const
{
    // 16 pixels, or one more than the image height if that is greater: images 24 high give rows of
    // 25.
    return std::max(16, m_images ? m_images->Height() + 1 : 0);
}

// Counts showing rows from the first root, not from the top of the window. Hidden nodes give -1.
int TCustomTreeView::VisibleIndex(const TTreeNode* node) const
{
    int index = 0;
    for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->GetNextVisible(), ++index)
        if (n == node)
            return index;
    return -1;
}

int TCustomTreeView::VisibleRows() const
{
    // Counts full rows but at least 1, so that paging and scrolling still work in a very low
    // window.
    return std::max(ClientHeight() / RowHeight(), 1);
}

TRect TCustomTreeView::NodeRect(const TTreeNode* node) const
{
    if (!node || !node->IsVisible() || !m_topItem)
        return {};
    int row = VisibleIndex(node) - VisibleIndex(m_topItem);
    // A row that is cut off at the bottom still counts. With a client height of 97 and rows of 16,
    // row 6 starts at 96 and gets a rectangle, while row 7 at 112 does not.
    if (row < 0 || row * RowHeight() >= ClientHeight())
        return {};
    return Bounds(0, row * RowHeight(), ClientWidth(), RowHeight());
}

int TCustomTreeView::TextLeft(const TTreeNode* node) const
{
    int level = node->Level() + (m_showRoot ? 1 : 0);
    // With an indent of 19, roots shown and no images, a root's text starts at 1 * 19 + 2 = 21 and
    // its children's at 40. Images 16 wide add 18.
    return level * m_indent + (m_images ? m_images->Width() + 2 : 0) + 2;
}

void TCustomTreeView::ScrollInView(TTreeNode* node)
{
    if (!node->IsVisible())
        return;
    if (!m_topItem) {
        m_topItem = node;
        return;
    }
    int at = VisibleIndex(node);
    int top = VisibleIndex(m_topItem);
    // A node above the window becomes the top row; one that is already in full view leaves the top
    // as it is.
    if (at < top)
        m_topItem = node;
    else if (at >= top + VisibleRows()) {
        TTreeNode* first = node;
        // Steps back so that the node ends up as the last full row. With 6 rows in view and the
        // node at index 10, the top becomes index 5.
        for (int i = 1; i < VisibleRows() && first->GetPrevVisible(); ++i)
            first = first->GetPrevVisible();
        m_topItem = first;
    }
    Invalidate();
}

// The whole width of a row counts as its node. With rows of 16, y = 40 is two rows below the top
// item; below the last node the result is null.
TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= ClientWidth())
        return nullptr;
    TTreeNode* node = m_topItem;
    for (int row = y / RowHeight(); node && row > 0; --row)
        node = node->GetNextVisible();
    return node;
}

// Keys and mouse

void TCustomTreeView::KeyDown(WORD& key, TShiftState shift)
{
    inherited::KeyDown(key, shift);
    // The inherited call may have used up the key and set it to 0.
    if (key == 0)
        return;
    TTreeNode* node = m_selected;
    TTreeNode* target = nullptr;
    switch (key) {
    // With nothing selected, Up and Down both go to the first node.
    case VK_UP: target = node ? node->GetPrevVisible() : m_items->GetFirstNode(); break;
    case VK_DOWN: target = node ? node->GetNextVisible() : m_items->GetFirstNode(); break;
    case VK_HOME: target = m_items->GetFirstNode(); break;
    case VK_END:
        for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->GetNextVisible())
            target = n;
        break;
    case VK_PRIOR:
    case VK_NEXT:
        target = node;
        // Moves one row less than a page, so one row stays in common: 5 steps with 6 rows in view.
        // It stops early at either end, and with no selection it does nothing.
        for (int i = 1; target && i < VisibleRows(); ++i) {
            TTreeNode* step = key == VK_NEXT ? target->GetNextVisible() : target->GetPrevVisible();
            if (!step)
                break;
            target = step;
        }
        break;
    case VK_RIGHT:
        // Expands a closed node, or goes into an open one.
        if (node && node->HasChildren()) {
            if (!node->m_expanded)
                SetNodeExpanded(node, true);
            else
                target = node->GetFirstChild();
        }
        break;
    case VK_LEFT:
        // Closes an open node with children; otherwise the selection goes to the parent. At a root
        // target stays null and nothing moves.
        if (node && node->m_expanded && node->HasChildren())
            SetNodeExpanded(node, false);
        else if (node)
            target = node->Parent();
        break;
    case VK_F2:
        if (node)
            BeginEdit(node);
        break;
    default:
        return;
    }
    if (target)
        Select(target);
    // The keys listed above count as used even if nothing moved. Others return earlier with the
    // key untouched.
    key = 0;
}

void TCustomTreeView::KeyPress(char& key)
{
    inherited::KeyPress(key);
    if (m_selected && (key == '+' || key == '-')) {
        SetNodeExpanded(m_selected, key == '+');
        key = 0;
    }
}

void TCustomTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // The second press of a double click is left out, so DblClick alone handles it and the node
    // does not toggle twice.
    if (button == mbLeft && !shift.Contains(ssDouble)) {
        EndEdit(true);
        if (TTreeNode* node = GetNodeAt(x, y)) {
            // The button left of the text opens or closes; elsewhere selects.
            int buttonRight = TextLeft(node) - (m_images ? m_images->Width() + 2 : 0) - 2;
            bool onButton = m_showButtons && node->HasChildren() && (node->Level() > 0 || m_showRoot)
                && x >= buttonRight - m_indent && x < buttonRight;
            if (onButton)
                SetNodeExpanded(node, !node->m_expanded);
            else
                Select(node);
        }
    }
    inherited::MouseDown(button, shift, x, y);
}

void TCustomTreeView::DblClick()
{
    inherited::DblClick();
    // Works on the selection, because the first press of the double click has already selected the
    // node under the mouse.
    if (m_selected && m_selected->HasChildren())
        SetNodeExpanded(m_selected, !m_selected->m_expanded);
}

void TCustomTreeView::DoExit()
{
    inherited::DoExit();
    // The highlight and the focus rectangle depend on the focus, so both need a repaint when it
    // leaves.
    Invalidate();
}

// Painting

void TCustomTreeView::Paint()
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    int h = RowHeight();
    int y = 0;
    // Starts at the top item and goes on while a row begins inside the window, so a partly visible
    // last row is drawn too.
    for (TTreeNode* node = m_topItem; node && y < ClientHeight(); node = node->GetNextVisible(), y += h) {
        int textLeft = TextLeft(node);
        int buttonRight = textLeft - (m_images ? m_images->Width() + 2 : 0) - 2;
        int mid = y + h / 2;
        if (m_showLines && (node->Level() > 0 || m_showRoot)) {
            c->Pen()->SetColor(clGray);
            c->Pen()->SetStyle(psDot);
            int lineX = buttonRight - m_indent / 2;
            c->MoveTo(lineX, mid);
            c->LineTo(buttonRight, mid);
            c->MoveTo(lineX, y);
            // The line runs to the bottom of the row if a sibling follows; at the last sibling it
            // stops at the middle and forms a corner.
            c->LineTo(lineX, node->GetNextSibling() ? y + h : mid);
            c->Pen()->SetStyle(psSolid);
        }
        if (m_showButtons && node->HasChildren() && (node->Level() > 0 || m_showRoot)) {
            // A 9-pixel box centred on the dotted line. For a root with an indent of 19, it spans
            // 19 - 9 - 4 = 6 to 15 around x = 10.
            TRect box = Bounds(buttonRight - m_indent / 2 - 4, mid - 4, 9, 9);
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(clWindow);
            c->Pen()->SetColor(clGray);
            c->Rectangle(box);
            c->Pen()->SetColor(clWindowText);
            c->MoveTo(box.Left + 2, mid);
            c->LineTo(box.Right - 2, mid);
            // The horizontal stroke alone is a minus; a closed node gets a vertical one as well,
            // making a plus.
            if (!node->m_expanded) {
                c->MoveTo(box.Left + 4, box.Top + 2);
                c->LineTo(box.Left + 4, box.Bottom - 2);
            }
        }
        if (m_images) {
            // The selected node uses its own image if one is set; a negative index falls back to
            // the normal image.
            int image = node == m_selected && node->m_selectedIndex >= 0 ? node->m_selectedIndex : node->m_imageIndex;
            if (image >= 0)
                m_images->Draw(c, textLeft - m_images->Width() - 2, y + (h - m_images->Height()) / 2, image);
        }
        TRect label = Bounds(textLeft, y + 1, c->TextWidth(node->Text()) + 4, h - 2);
        // With HideSelection on, the highlight shows only while the focus is in the tree. The
        // focus rectangle below needs the focus in either case.
        bool selected = node == m_selected && (ContainsFocus() || !m_hideSelection);
        c->Brush()->SetStyle(bsSolid);
        if (selected) {
            c->Brush()->SetColor(clHighlight);
            c->FillRect(label);
            c->Font()->SetColor(clHighlightText);
        } else {
            // The canvas keeps its font colour from row to row, so without this the rows after the
            // selected one would be drawn in the highlight colour.
            c->Font()->SetColor(Font()->Color());
        }
        c->Brush()->SetStyle(bsClear);
        c->TextOut(label.Left + 2, y + (h - c->TextHeight("Wg")) / 2, node->Text());
        if (node == m_selected && ContainsFocus())
            c->DrawFocusRect(label);
    }
}

void TCustomTreeView::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TCustomTreeView>()
        .Integer("Indent", &TCustomTreeView::Indent, &TCustomTreeView::SetIndent).Default(19)
        .Boolean("ShowLines", &TCustomTreeView::ShowLines, &TCustomTreeView::SetShowLines).Default(1)
        .Boolean("ShowButtons", &TCustomTreeView::ShowButtons, &TCustomTreeView::SetShowButtons).Default(1)
        .Boolean("ShowRoot", &TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot).Default(1)
        .Boolean("ReadOnly", &TCustomTreeView::ReadOnly, &TCustomTreeView::SetReadOnly).Default(0)
        .Boolean("HideSelection", &TCustomTreeView::HideSelection, &TCustomTreeView::SetHideSelection).Default(1)
        .Class("Images", &TCustomTreeView::Images, &TCustomTreeView::SetImages)
        .Event("OnChange", &TCustomTreeView::OnChange)
        .Event("OnChanging", &TCustomTreeView::OnChanging)
        .Event("OnExpanding", &TCustomTreeView::OnExpanding)
        .Event("OnExpanded", &TCustomTreeView::OnExpanded)
        .Event("OnCollapsing", &TCustomTreeView::OnCollapsing)
        .Event("OnCollapsed", &TCustomTreeView::OnCollapsed)
        .Event("OnEditing", &TCustomTreeView::OnEditing)
        .Event("OnEdited", &TCustomTreeView::OnEdited)
        .Event("OnDeletion", &TCustomTreeView::OnDeletion);
}
