/*
 * Drives a data set through opening, moving, editing, posting, cancelling and deleting, while the
 * Internal* calls do the work on the stored rows. A typical operation settles pending edits
 * through CheckBrowseMode, runs its Before event, calls the Internal* step and changes the state,
 * then tells data sources, nested data sets and the After event. m_state decides which fields
 * WriteField accepts, and m_modified decides whether leaving an edited row posts or cancels it.
 * m_bof and m_eof are kept as flags, and both set together mean that there are no rows. Notices go
 * through DataEvent, which passes on only two kinds while controls are disabled.
 */
#include "platform/db/DB.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DBUtils_p.h"

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

using detail::IsEditState;

namespace {
AnsiString Quoted(const AnsiString& name) { return "'" + name + "'"; }
} // namespace

namespace detail {
// Cuts the list at semicolons, trims the pieces and drops blank ones: "ID; ;NAME" gives ID and
// NAME, and an empty string gives an empty list.
std::vector<AnsiString> SplitFieldNames(const AnsiString& names)
{
    std::vector<AnsiString> out;
    const std::string& s = names.str();
    std::size_t start = 0;
    // The <= allows one more pass for the empty piece after a trailing semicolon. In the last pass
    // end is s.size(), so start becomes one more than that and the loop ends.
    while (start <= s.size()) {
        std::size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        AnsiString name = AnsiString(s.substr(start, end - start)).Trim();
        if (!name.IsEmpty())
            out.push_back(name);
        start = end + 1;
    }
    return out;
}
} // namespace detail

void TDataSet::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_fieldDefs = New<TFieldDefs>();
}

void TDataSet::Destroy()
{
    try {
        // An exception from the close must not stop the steps below, which cut the links other
        // objects hold to this one.
        if (Active())
            Close();
    } catch (...) {
        // A data set being freed closes without its handlers having a say.
    }
    SetDataSetField(nullptr);
    // Has to run while the fields still belong to this data set: SetDataSetField reaches the list
    // to leave through the field's DataSet(), and RemoveField clears that link. A copy is walked
    // because each call erases an entry of m_nestedDataSets.
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        nested->SetDataSetField(nullptr);
    for (TDataSource* source : std::vector<TDataSource*>(m_dataSources))
        source->SetDataSet(nullptr);
    // A field with another owner outlives this object, so only its link back is cut.
    for (TField* f : std::vector<TField*>(m_fields.List())) {
        if (f->Owner() == this)
            continue; // freed with the components this data set owns
        RemoveField(f);
    }
    inherited::Destroy();
    FreeAndNil(m_fieldDefs);
}

// Makes these members reachable by name at run time, for example the events through GetMethodProp
// and SetMethodProp.
void TDataSet::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TDataSet>();
    p.Boolean("Active", &TDataSet::Active, &TDataSet::SetActive);
    p.String("Filter", &TDataSet::Filter, &TDataSet::SetFilter);
    p.Boolean("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered);
    p.Event("AfterCancel", &TDataSet::AfterCancel);
    p.Event("AfterClose", &TDataSet::AfterClose);
    p.Event("AfterDelete", &TDataSet::AfterDelete);
    p.Event("AfterEdit", &TDataSet::AfterEdit);
    p.Event("AfterInsert", &TDataSet::AfterInsert);
    p.Event("AfterOpen", &TDataSet::AfterOpen);
    p.Event("AfterPost", &TDataSet::AfterPost);
    p.Event("AfterRefresh", &TDataSet::AfterRefresh);
    p.Event("AfterScroll", &TDataSet::AfterScroll);
    p.Event("BeforeCancel", &TDataSet::BeforeCancel);
    p.Event("BeforeClose", &TDataSet::BeforeClose);
    p.Event("BeforeDelete", &TDataSet::BeforeDelete);
    p.Event("BeforeEdit", &TDataSet::BeforeEdit);
    p.Event("BeforeInsert", &TDataSet::BeforeInsert);
    p.Event("BeforeOpen", &TDataSet::BeforeOpen);
    p.Event("BeforePost", &TDataSet::BeforePost);
    p.Event("BeforeRefresh", &TDataSet::BeforeRefresh);
    p.Event("BeforeScroll", &TDataSet::BeforeScroll);
    p.Event("OnCalcFields", &TDataSet::OnCalcFields);
    p.Event("OnDeleteError", &TDataSet::OnDeleteError);
    p.Event("OnEditError", &TDataSet::OnEditError);
    p.Event("OnFilterRecord", &TDataSet::OnFilterRecord);
    p.Event("OnNewRecord", &TDataSet::OnNewRecord);
    p.Event("OnPostError", &TDataSet::OnPostError);
}

// ---------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetState(TDataSetState state)
{
    // Setting the state it already has does nothing at all: Delete from browse state sends no
    // state notice here, and m_modified is kept.
    if (m_state == state)
        return;
    m_state = state;
    // A record a client data set took for its browsed row holds only in
    // the state it was taken in.
    detail::NewCursorEpoch();
    // Each real change of state clears the flag, so a row enters dsEdit or dsInsert unmodified.
    // Code that marks a row as changed must therefore do so after the change of state.
    m_modified = false;
    DataEvent(deUpdateState);
}

void TDataSet::Open()
{
    if (Active())
        return;
    DoBeforeOpen();
    // Assigned directly rather than through SetState, so the links hear nothing of the half-open
    // stage. AddField accepts fields in this state.
    m_state = dsOpening;
    {
        // If InternalOpen throws, the guard puts the state back to inactive and lets InternalClose
        // release what was already set up. Dismiss turns it off after success.
        TScopeExit undo([this] {
            m_state = dsInactive;
            InternalClose();
        });
        InternalOpen();
        undo.Dismiss();
    }
    m_state = dsInactive;
    // Asked once InternalOpen has had its chance to add fields, then kept for the whole time the
    // set is open, so that MoveBy tests a flag instead of walking the fields at each step.
    m_hasCalcFields = HasCalcFields();
    m_bof = true;
    // Without rows both ends are set at once.
    m_eof = InternalRecordCount() == 0;
    SetState(dsBrowse);
    CalculateFields();
    DataEvent(deDataSetChange);
    NotifyNested();
    DoAfterOpen();
    // AfterScroll tells of a row that became current, so opening an empty set does not run it.
    if (!IsEmpty())
        DoAfterScroll();
}

void TDataSet::Close()
{
    if (!Active())
        return;
    DoBeforeClose();
    // Nested data sets close while the master is still open. The copy keeps the walk valid if a
    // close handler links or unlinks one.
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        nested->Close();
    // A pending edit is dropped, not posted, and BeforeCancel and AfterCancel do not run. Whoever
    // wants to keep the row has to post it before closing or in BeforeClose.
    if (m_state == dsSetKey || IsEditState(m_state))
        InternalCancel();
    InternalClose();
    m_bof = m_eof = true;
    SetState(dsInactive);
    DoAfterClose();
}

void TDataSet::SetActive(bool v)
{
    if (v)
        Open();
    else
        Close();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(SDataSetClosed, const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError("Cannot perform this operation on an open dataset", const_cast<TDataSet*>(this));
}

void TDataSet::Refresh()
{
    // Posts or cancels a pending row first, so the refresh never meets an open edit. If that post
    // raises, nothing is refreshed.
    CheckBrowseMode();
    if (BeforeRefresh)
        BeforeRefresh(this);
    InternalRefresh();
    m_bof = false;
    m_eof = InternalRecordCount() == 0;
    CalculateFields();
    DataEvent(deDataSetChange);
    NotifyNested();
    if (AfterRefresh)
        AfterRefresh(this);
}

void TDataSet::CreateFields()
{
    // Fields added by hand win: if there is even one, none is made from the definitions.
    // m_defaultFields records which case applied, because DestroyDefaultFields may free only
    // fields made here.
    if (m_fields.Count() > 0) {
        m_defaultFields = false;
        return;
    }
    m_defaultFields = true;
    for (int i = 0; i < m_fieldDefs->Count(); ++i)
        m_fieldDefs->Items(i)->CreateField(this, this);
}

void TDataSet::DestroyDefaultFields()
{
    if (!m_defaultFields)
        return;
    // Walks a copy, since a field being freed may take itself out of the list.
    for (TField* f : std::vector<TField*>(m_fields.List()))
        f->Free();
    m_defaultFields = false;
}

// Fields join only while the set is closed or inside InternalOpen. A name already taken raises
// before anything is linked; a field without a name skips that check.
void TDataSet::AddField(TField* field)
{
    if (m_state != dsOpening)
        CheckInactive();
    if (!field->FieldName().IsEmpty() && m_fields.FindField(field->FieldName()))
        DatabaseError("Duplicate field name " + Quoted(field->FieldName()), this);
    m_fields.Add(field);
    field->m_dataSet = this;
}

// A field of another data set is left alone, so a second removal has no effect.
void TDataSet::RemoveField(TField* field)
{
    if (field->m_dataSet != this)
        return;
    m_fields.Remove(field);
    field->m_dataSet = nullptr;
    field->BrowsedBy = nullptr;
}

TField* TDataSet::FieldByName(const AnsiString& name) const { return m_fields.FieldByName(name); }

// Gives the fields in the order of the names, a repeated name twice. An unknown name raises in
// FieldByName, so the result holds no null.
std::vector<TField*> TDataSet::GetFieldList(const AnsiString& names) const
{
    std::vector<TField*> out;
    for (const AnsiString& name : detail::SplitFieldNames(names))
        out.push_back(FieldByName(name));
    return out;
}

// One name gives the bare value, several give a variant array in the order of the names.
// SetFieldValues takes the same two shapes, so what is read here can be written back.
Variant TDataSet::FieldValues(const AnsiString& names) const
{
    std::vector<TField*> list = GetFieldList(names);
    if (list.size() == 1)
        return list[0]->Value();
    std::vector<Variant> values;
    for (TField* f : list)
        values.push_back(f->Value());
    return VarArrayOf(std::span<const Variant>(values));
}

bool TDataSet::HasCalcFields() const
{
    for (TField* f : m_fields.List())
        if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup || f->FieldKind() == fkInternalCalc)
            return true;
    return false;
}

// Lookup fields first, then OnCalcFields, with the state saying that only
// calculated fields are written.
void TDataSet::CalculateFields()
{
    // m_inCalc stops a second run from starting inside the first, for instance when a handler
    // calls back into this data set.
    if (m_inCalc || !Active() || !m_hasCalcFields)
        return;
    TRestore<bool> guard(m_inCalc, true);
    // In dsCalcFields WriteField accepts calculated and lookup fields and refuses data fields. The
    // guard brings the earlier state back on leaving, also when a handler throws.
    detail::TBrowseRestore<TDataSetState> state(m_state, dsCalcFields);
    for (TField* f : m_fields.List()) {
        if (f->FieldKind() != fkLookup)
            continue;
        // Null stays when no lookup data set is linked or it is closed, so the value of the row
        // shown before does not linger.
        Variant value = Null();
        if (f->LookupDataSet && f->LookupDataSet->Active()) {
            // KeyFields are read from this row and matched with LookupKeyFields in the other set,
            // so the two lists must name their fields in the same order.
            Variant keys = FieldValues(f->KeyFields);
            value = f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField);
        }
        SetFieldValue(f, value);
    }
    DoOnCalcFields();
}

// Moves this set from one master field to another, keeping three links in step: m_dataSetField,
// the field's NestedDataSet and the parent's list of nested data sets.
void TDataSet::SetDataSetField(TDataSetField* field)
{
    if (field == m_dataSetField)
        return;
    // Only attaching needs a closed set. Detaching an open one is allowed, and Destroy of a master
    // depends on that.
    if (field)
        CheckInactive();
    if (m_dataSetField) {
        if (TDataSet* parent = m_dataSetField->DataSet()) {
            auto& list = parent->m_nestedDataSets;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        // The field may already point to another data set, whose link must not be cleared.
        if (m_dataSetField->NestedDataSet() == this)
            m_dataSetField->SetNestedDataSet(nullptr);
    }
    m_dataSetField = field;
    if (field) {
        if (TDataSet* parent = field->DataSet())
            parent->m_nestedDataSets.push_back(this);
        field->SetNestedDataSet(this);
    }
    DataSetFieldChanged();
}

void TDataSet::NotifyNested()
{
    if (m_nestedDataSets.empty())
        return;
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        if (nested->Active())
            nested->DoParentScroll();
}

// A nested row can change only while its master is in an edit state. Edit of the master calls this
// in turn, so with several levels the outermost one enters its edit first. An error there, such as
// a read-only master, stops the nested change too.
void TDataSet::CheckParentState()
{
    if (!m_dataSetField || !m_dataSetField->DataSet())
        return;
    TDataSet* parent = m_dataSetField->DataSet();
    if (IsEditState(parent->State()))
        return;
    // The master's own browse-mode check must not come back to post this
    // data set while it is on its way into a change.
    TRestore<bool> entering(m_enteringParent, true);
    parent->Edit();
}

void TDataSet::ParentChanged()
{
    CheckParentState();
    // Comes after CheckParentState because the change of state there clears m_modified. With the
    // flag set, leaving the master's row posts it; without it the row would be cancelled as
    // untouched.
    if (m_dataSetField && m_dataSetField->DataSet())
        m_dataSetField->DataSet()->m_modified = true;
}

// ---------------------------------------------------------------------------
// Navigation

bool TDataSet::IsEmpty() const
{
    // A row being inserted is not in InternalRecordCount until it is posted, yet the set does not
    // count as empty while it is there.
    if (!Active())
        return true;
    return m_state != dsInsert && InternalRecordCount() == 0;
}

// Answers for a descendant without record numbers: -1 for an unknown place, and a setter that
// stays put.
int TDataSet::RecNo() const { return -1; }
void TDataSet::SetRecNo(int) {}
int TDataSet::RecordCount() const { return Active() ? InternalRecordCount() : 0; }

void TDataSet::First()
{
    // May post the pending row. If that raises, neither BeforeScroll nor the move happens.
    CheckBrowseMode();
    DoBeforeScroll();
    InternalFirst();
    m_bof = true;
    m_eof = InternalRecordCount() == 0;
    ScrollDone();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    InternalLast();
    m_eof = true;
    m_bof = InternalRecordCount() == 0;
    ScrollDone();
}

void TDataSet::ScrollDone()
{
    // Calculated fields come first so that controls and nested data sets already read the new
    // row's values; the AfterScroll handler runs when all of that is settled.
    CalculateFields();
    DataEvent(deDataSetChange);
    NotifyNested();
    DoAfterScroll();
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// A move that starts at the end it goes towards (Next at EOF, Prior at
// BOF) runs BeforeScroll only. One that reaches an end without moving (Next
// from the last row) still tells the links, whose controls show the end.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    KW_ASSERT(m_state == dsBrowse, "a move starts from browse state");
    int moved = 0;
    DoBeforeScroll();
    // A distance of zero passes neither test, so it runs BeforeScroll and returns 0.
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        // Returns the signed number of rows really moved, and falling short means that an end was
        // hit. From row 2 of 3, MoveBy(4) gives 1, and 1 < 4 sets EOF. MoveBy(-1) from row 2 gives
        // -1, which is not above -1, so BOF stays clear although the first row is now current.
        moved = InternalMoveBy(distance);
        if (distance > 0) {
            m_bof = false;
            m_eof = moved < distance;
        } else {
            m_eof = false;
            m_bof = moved > distance;
        }
        // (The checks of CalculateFields and NotifyNested made here too: a
        // scan without calculated fields or nested data sets makes no call.)
        if (moved != 0 && m_hasCalcFields)
            CalculateFields();
        DataEvent(deDataSetScroll, moved);
        if (moved != 0 && !m_nestedDataSets.empty())
            NotifyNested();
        DoAfterScroll();
    }
    return moved;
}

// ---------------------------------------------------------------------------
// Editing

template<typename Op>
void TDataSet::CheckOperation(Op op, TDataSetErrorEvent& errorEvent)
{
    // Repeats op until it succeeds or the handler gives up. daFail rethrows the error, daAbort
    // raises through Abort, and another answer such as daRetry goes round again. Without a handler
    // the error passes straight on. As op may run more than once, it has to work when started
    // again from its first step.
    for (;;) {
        try {
            op();
            return;
        } catch (EDatabaseError& e) {
            if (!errorEvent)
                throw;
            TDataAction action = daFail;
            errorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

void TDataSet::Append() { DoInsert(true); }
void TDataSet::Insert() { DoInsert(false); }

void TDataSet::DoInsert(bool append)
{
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset", this);
    DoBeforeInsert();
    // The master enters its edit before a row is made here, so a master that refuses leaves no
    // half-made row behind.
    CheckParentState();
    DoBeforeScroll();
    KW_ASSERT(m_state == dsBrowse, "a new row starts from browse state");
    // The new row takes the current row's place; the rows from there move
    // down one (an appended row comes after the last).
    const int before = append ? 0 : RecNo();
    // RecNo is read above because the row under insertion hides the number of the row it
    // displaces.
    InternalInsert(append);
    m_appending = append;
    // Appending to 3 rows gives 4, and inserting at row 2 gives 2. On an empty set the number read
    // before is below 1 and is raised to 1.
    m_newRecNo = append ? InternalRecordCount() + 1 : std::max(1, before);
    // A new row starts with blank calculated fields; they are calculated
    // once one of its data fields is written.
    ClearCalcFields();
    SetState(dsInsert);
    {
        // If a new-record handler throws, the row is withdrawn and the set is back in browse
        // state. The append's BOF and EOF are set further down, so they need no undoing.
        TScopeExit undo([this] {
            InternalCancel();
            SetState(dsBrowse);
            Resync();
        });
        DoOnNewRecord();
        undo.Dismiss();
    }
    // Values the new-record defaults wrote do not count as a change.
    m_modified = false;
    // An appended row stands past the last one; an inserted row leaves BOF
    // and EOF as they were, so on an empty data set both stay set.
    if (append) {
        m_bof = false;
        m_eof = true;
    }
    DataEvent(deDataSetChange);
    NotifyNested();
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Edit()
{
    // A second call is silent and runs no events, so callers need not test the state first.
    if (IsEditState(m_state))
        return;
    CheckActive();
    // With no row to edit a new one is started: the insert events run and the state becomes
    // dsInsert, not dsEdit.
    if (InternalRecordCount() == 0) {
        Insert();
        return;
    }
    // The state is no edit state here, so this ends a dsSetKey state and settles the pending rows
    // of nested data sets.
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset", this);
    DoBeforeEdit();
    CheckParentState();
    KW_ASSERT(m_state == dsBrowse, "InternalEdit copies a browsed row");
    // The state changes only after InternalEdit succeeds, so a failure leaves the row browsed.
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    SetState(dsEdit);
    CalculateFields();
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::CheckRequiredFields()
{
    if (ConstraintsDisabled())
        return;
    for (TField* f : m_fields.List()) {
        // Read-only fields are passed over because WriteField refuses them: demanding a value
        // there would leave a row that cannot be posted.
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseError("Field " + Quoted(f->DisplayName()) + " must have a value", this);
        }
    }
}

void TDataSet::Post()
{
    // Ending key entry stores nothing and runs no post events.
    if (m_state == dsSetKey) {
        SetState(dsBrowse);
        return;
    }
    // Lets the links write pending values into the fields, and raises when the set is not being
    // edited. The state is tested again below because code run by this notice may have ended the
    // edit.
    UpdateRecord();
    if (!IsEditState(m_state))
        return;
    // Posts the nested data sets' pending rows first.
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    CheckOperation(
        [this] {
            // The checks belong to the repeated step: a handler that fills the missing field and
            // answers daRetry gets the whole sequence run again.
            CheckRequiredFields();
            ParentChanged();
            KW_ASSERT(IsEditState(m_state), "InternalPost stores the buffer of dsEdit or dsInsert");
            InternalPost();
        },
        OnPostError);
    // BOF and EOF stay as they were (an appended row posted is still at
    // the end); Resync sets both when no row is left.
    SetState(dsBrowse);
    CalculateFields();
    Resync();
    NotifyNested();
    DoAfterPost();
}

void TDataSet::Cancel()
{
    if (m_state == dsSetKey) {
        InternalCancel();
        SetState(dsBrowse);
        return;
    }
    if (!IsEditState(m_state))
        return;
    // Has to come before the notice below, which makes nested data sets post their changed rows.
    // Those rows are being given up together with this one.
    for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
        if (nested->Active())
            nested->Cancel();
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    InternalCancel();
    SetState(dsBrowse);
    CalculateFields();
    Resync();
    NotifyNested();
    DoAfterCancel();
}

void TDataSet::Delete()
{
    CheckActive();
    // A new row is not stored yet, so giving it up is a cancel, with the cancel events in place of
    // the delete ones.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (InternalRecordCount() == 0)
        DatabaseError("Cannot perform this operation on an empty dataset", this);
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset", this);
    // Settles nested rows and links but not an edit of this set. CheckBrowseMode would post the
    // very row that is about to go.
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation(
        [this] {
            ParentChanged();
            InternalDelete();
        },
        OnDeleteError);
    SetState(dsBrowse);
    // If the last row went, EOF is set here and Resync adds BOF.
    m_bof = false;
    m_eof = InternalRecordCount() == 0;
    CalculateFields();
    Resync();
    NotifyNested();
    DoAfterDelete();
    DoAfterScroll();
}

// Clears the way for a move or a new edit: key entry ends, a changed row is posted and an
// untouched one cancelled. An error from the post passes on to the caller, which then does not go
// ahead.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (m_state == dsSetKey) {
        Post();
        return;
    }
    if (!IsEditState(m_state))
        return;
    // Has to precede the test of m_modified: a value still held in a control reaches its field,
    // and sets the flag, only through this notice.
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void TDataSet::UpdateRecord()
{
    if (!IsEditState(m_state) && m_state != dsSetKey)
        DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord);
}

// Writes past WriteField, so read-only data fields are blanked too, and neither validation nor a
// change event runs.
void TDataSet::InternalClearFields()
{
    for (TField* f : m_fields.List())
        if (f->FieldKind() == fkData)
            SetFieldValue(f, Null());
}

void TDataSet::ClearFields()
{
    if (!IsEditState(m_state))
        DatabaseError(SNotEditing, this);
    InternalClearFields();
    // InternalClearFields does not mark the row as changed, so without this the cleared row would
    // be cancelled on leaving it.
    m_modified = true;
    CalculateFields();
    DataEvent(deRecordChange);
}

void TDataSet::SetFields(std::initializer_list<Variant> values)
{
    // Values go to fields by position. An empty value skips its field but uses up its place: of
    // three values with the second one empty, fields 0 and 2 are written. Surplus values are
    // ignored.
    int i = 0;
    for (const Variant& v : values) {
        if (i >= m_fields.Count())
            break;
        if (!v.IsEmpty())
            m_fields[i]->SetValue(v);
        ++i;
    }
}

// If a value or the post is refused, the error passes on and the row stays in dsInsert, to be
// corrected or cancelled by the caller.
void TDataSet::AppendRecord(std::initializer_list<Variant> values)
{
    Append();
    SetFields(values);
    Post();
}

void TDataSet::InsertRecord(std::initializer_list<Variant> values)
{
    Insert();
    SetFields(values);
    Post();
}

void TDataSet::SetFieldValues(const AnsiString& names, const Variant& values)
{
    std::vector<TField*> list = GetFieldList(names);
    if (list.size() == 1) {
        list[0]->SetValue(values);
        return;
    }
    // High bound less low bound plus one is the number of values: bounds 0 and 1 fit two names.
    // The test comes before the first write, so a wrong count changes no field.
    if (!VarIsArray(values) || VarArrayHighBound(values, 1) - VarArrayLowBound(values, 1) + 1 !=
                                   static_cast<int>(list.size()))
        DatabaseError("Invalid number of field values", this);
    int lo = VarArrayLowBound(values, 1);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->SetValue(values[lo + static_cast<int>(i)]);
}

void TDataSet::WriteField(TField* field, const Variant& value)
{
    const AnsiString& name = field->DisplayName();
    // An edit refuses calculated, lookup, aggregate and read-only fields, a calculation refuses
    // data and aggregate ones, so fkInternalCalc can pass in both. Key entry and filtering take
    // each kind, and the remaining states raise.
    switch (m_state) {
    case dsEdit:
    case dsInsert:
        if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup || field->ReadOnly() ||
            field->FieldKind() == fkAggregate)
            DatabaseError(Format(SFieldReadOnly, {name}), this);
        break;
    case dsCalcFields:
        if (field->FieldKind() == fkData || field->FieldKind() == fkAggregate)
            DatabaseError(Format(SFieldReadOnly, {name}), this);
        break;
    case dsSetKey:
    case dsFilter:
        break;
    default:
        DatabaseError(SNotEditing, this);
    }
    // Conversion and validation come before the store, so a refused value leaves the field as it
    // was.
    Variant converted = field->ConvertValue(value);
    bool editing = IsEditState(m_state);
    if (editing)
        field->Validate(converted);
    SetFieldValue(field, converted);
    if (editing) {
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
            m_modified = true;
        FieldChanged(field);
    }
}

void TDataSet::FieldChanged(TField* field)
{
    // Calculated fields follow before the change is announced, so the field's handler and the
    // controls see results that match the new value.
    if (AutoCalcFields && field->FieldKind() == fkData)
        CalculateFields();
    field->Change();
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// ---------------------------------------------------------------------------
// Bookmarks, searching, filters

TBookmark TDataSet::GetBookmark() const { return {}; }
// Does nothing, in keeping with the empty bookmark handed out above.
void TDataSet::GotoBookmark(const TBookmark&) {}
bool TDataSet::BookmarkValid(const TBookmark&) const { return false; }
// Without bookmarks of its own a data set tells no two apart.
int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) const { return 0; }

bool TDataSet::Locate(const AnsiString&, const Variant&, TLocateOptions)
{
    // Raises, so no result is needed. A descendant that can search supplies its own version.
    DatabaseError("Locate is not supported", this);
}

Variant TDataSet::Lookup(const AnsiString&, const Variant&, const AnsiString&)
{
    DatabaseError("Lookup is not supported", this);
}

void TDataSet::SetFilter(const AnsiString& v)
{
    if (m_filter == v)
        return;
    m_filter = v;
    // While filtering is off the new text is only kept; turning Filtered on applies it.
    if (Active() && m_filtered)
        DoFilterChanged();
}

void TDataSet::SetFiltered(bool v)
{
    if (m_filtered == v)
        return;
    m_filtered = v;
    if (Active())
        DoFilterChanged();
}

void TDataSet::SetFilterOptions(TFilterOptions v)
{
    if (m_filterOptions == v)
        return;
    m_filterOptions = v;
    if (Active() && m_filtered)
        DoFilterChanged();
}

// ---------------------------------------------------------------------------
// Controls and notices

// Both ends at once mean an empty data set: a row posted into an empty one
// (an insert keeps both set) stands at the start, not at the end.
void TDataSet::Resync()
{
    if (InternalRecordCount() == 0)
        m_bof = m_eof = true;
    else if (m_bof && m_eof)
        m_eof = false;
    DataEvent(deDataSetChange);
}

void TDataSet::SetActiveRecordOverride(int recNo)
{
    if (recNo == m_recordOverride)
        return;
    m_recordOverride = recNo;
    detail::NewCursorEpoch(); // the fields read another row now
    // A painted row shows its own calculated values, not the current row's.
    if (recNo > 0 && m_hasCalcFields && Active())
        CalculateFields();
}

void TDataSet::DisableControls()
{
    // Calls nest, and only the outermost one notes the state that EnableControls compares with at
    // the end.
    if (m_disableCount++ == 0) {
        m_disabledState = m_state;
        m_enableEvent = false;
    }
}

void TDataSet::EnableControls()
{
    // A call without a matching DisableControls is ignored, and inner calls only count down.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_disabledState != m_state)
        DataEvent(deUpdateState);
    // One notice stands for all those held back. A set that was closed when controls were
    // disabled, or is closed now, gets the state notice alone.
    if (m_disabledState != dsInactive && m_state != dsInactive)
        DataEvent(m_enableEvent ? deLayoutChange : deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info)
{
    // Nobody to tell and nothing to remember (the common case of a scan).
    if (m_dataSources.empty() && m_nestedDataSets.empty() && m_disableCount == 0)
        return;
    DeliverDataEvent(event, info);
}

void TDataSet::DeliverDataEvent(TDataEvent event, std::intptr_t info)
{
    // Before a master checks its own browse mode, its nested data sets post
    // (or cancel) their pending rows, so that a move of the master never
    // loses them; a failing post stops the move.
    if (event == deCheckBrowseMode)
        for (TDataSet* nested : std::vector<TDataSet*>(m_nestedDataSets))
            if (nested->Active() && !nested->m_enteringParent)
                nested->CheckBrowseMode();
    if (m_disableCount > 0) {
        // A close (the fields may be freed with it) or a layout change while
        // the controls are quiet: enabling them is then a layout change, so
        // that the links look their fields up again.
        if (event == deLayoutChange || (event == deUpdateState && m_state == dsInactive))
            m_enableEvent = true;
        // Links must still write their pending values and check browse mode.
        if (event != deUpdateRecord && event != deCheckBrowseMode)
            return;
    }
    // Walks a copy because a source may be added or removed while it handles the event.
    for (TDataSource* source : std::vector<TDataSource*>(m_dataSources))
        source->DataEvent(event, info);
}

void TDataSet::AddDataSource(TDataSource* source)
{
    // A source already listed is not added again, so it hears each event once.
    if (std::find(m_dataSources.begin(), m_dataSources.end(), source) == m_dataSources.end())
        m_dataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source)
{
    m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), source), m_dataSources.end());
}
