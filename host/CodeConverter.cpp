/*
 * Converts text between the GB and BIG5 encodings, for single values and whole forms, and gives
 * code page 950 an extra two-way byte mapping. LoadSettings fills the modes that steer the rest,
 * and it keeps a translator only while UIMode is not 0. Values pass through ConvertValue, which
 * sends arrays to ConvertArray and text to the translator. ConvertForm runs ApplyGroups for
 * published properties, then ApplyClassWork for work tied to a control's class; NameList holds the
 * components to treat as exceptions. The byte mapping uses none of this state and is installed as
 * the library loads.
 */
#include "host/CodeConverter.h"

#include "host/HalvernINI.h"
#include "host/Host_p.h"
#include "host/TranslatorU.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/grids/Grids.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/grids/StringAlignGrid.h"

namespace {

// Joins a component name and its group names into one NameList entry. ConvertForm cuts the entry
// at the first separator, so the character must not occur in a component name.
constexpr char NameListSeparator = '\x03';

// True when the class or one of its ancestors has that name; for controls
// the converter handles specially but that this layer may not define.
bool InheritsFromName(const TObject* object, const char* className)
{
    // The walk starts at the object's own class, so an exact match counts as well as an inherited
    // one. Letter case is ignored.
    for (TClass cls = object->ClassType(); cls; cls = cls->ClassParent())
        if (SameText(cls->ClassName(), className))
            return true;
    return false;
}

// Accepts a null descriptor, so callers can pass the result of GetPropInfo straight in. Other
// property kinds are refused, as the callers go on to use GetStrProp and SetStrProp.
bool IsTextProp(const TPropInfo* p) { return p && (p->Kind() == tkLString || p->Kind() == tkString); }

// Looks at the declared type of the property, not at the object it holds: a font published as a
// wider class gives null. This check is what makes the static_cast below valid. The result can
// also be null when the property itself holds nothing, so callers test it.
template<typename T>
T* ClassProp(TObject* object, const char* name)
{
    const TPropInfo* p = GetPropInfo(object, name);
    if (!p || p->Kind() != tkClass || !p->PropType->ClassType || !p->PropType->ClassType->InheritsFrom(T::StaticClass()))
        return nullptr;
    return static_cast<T*>(GetObjectProp(object, name));
}

// The type name must match because different controls publish a Style of different enumerations,
// whose ordinals must not be mixed up.
const TPropInfo* EnumProp(TObject* object, const char* name, const char* typeName)
{
    const TPropInfo* p = GetPropInfo(object, name);
    return p && p->Kind() == tkEnumeration && p->PropType->Name == typeName ? p : nullptr;
}

} // namespace

// TCodeConverter

void TCodeConverter::DeclareProperties(TPropertyRegistrar& r)
{
    auto p = r.For<TCodeConverter>();
    p.Enum("DesignType", TypeInfoTDesignType(), &TCodeConverter::DesignType, &TCodeConverter::SetDesignType)
        .Default(dtClient);
}

void TCodeConverter::Create(TComponent* owner)
{
    inherited::Create(owner);
    NameList = New<TStringList>();
    LoadSettings();
}

// The owned objects go before the inherited part, so they are released while the component is
// still whole.
void TCodeConverter::Destroy()
{
    FreeAndNil(Translator);
    FreeAndNil(NameList);
    inherited::Destroy();
}

// Uses m_designType as it stands at the call, so the call from Create sees its value at
// construction. Can be called again: an existing translator is kept while UIMode stays non-zero
// and released when it becomes 0. As the translator follows UIMode alone, UIMode 0 also makes
// DBToUI and UIToDB return their input unchanged, whatever UIDBMode says.
void TCodeConverter::LoadSettings()
{
    TOwned<TCustomHalvernIni> ini(m_designType == dtServer
            ? static_cast<TCustomHalvernIni*>(New<THalvernIniS>())
            : static_cast<TCustomHalvernIni*>(New<THalvernIniC>()));
    OSCodePage = ini->SysCodePage;
    UICodePage = ini->UICodePage;
    DBCodePage = ini->DBCodePage;
    UIMode = ini->UIMode;
    UIDBMode = ini->UIDBMode;
    if (UIMode != 0 && !Translator)
        Translator = New<TTranslator>();
    else if (UIMode == 0)
        FreeAndNil(Translator);
}

// Values

Variant TCodeConverter::ToUI(const Variant& value) { return ConvertValue(UIMode, value); }
// The mode itself is passed as the kind, here and in ToUI, so the mode numbers and the ck
// constants have to agree. A mode that matches neither constant returns the value as it is.
Variant TCodeConverter::DBToUI(const Variant& value) { return ConvertValue(UIDBMode, value); }

// The way back from ToUI, so the direction is turned round: mode 2 shows GB text as BIG5, and
// input is therefore taken from BIG5 to GB. If the conversion throws an Exception, the caller gets
// the input unchanged instead of an error.
Variant TCodeConverter::FromUI(const Variant& value)
{
    try {
        if (UIMode == 1)
            return ConvertValue(ckGBToBIG5, value);
        if (UIMode == 2)
            return ConvertValue(ckBIG5ToGB, value);
    } catch (const Exception&) {
    }
    return value;
}

// Same scheme as FromUI, but steered by UIDBMode and undoing DBToUI.
Variant TCodeConverter::UIToDB(const Variant& value)
{
    try {
        if (UIDBMode == 1)
            return ConvertValue(ckGBToBIG5, value);
        if (UIDBMode == 2)
            return ConvertValue(ckBIG5ToGB, value);
    } catch (const Exception&) {
    }
    return value;
}

// Empty and null variants leave before AsString is reached, so they keep their state and do not
// turn into text. Any other scalar is read as text once a direction matches, so a number comes
// back as a string variant.
Variant TCodeConverter::ConvertValue(int kind, const Variant& value)
{
    if (kind == 0 || !Translator || value.IsEmpty() || value.IsNull())
        return value;
    if (value.IsArray())
        return ConvertArray(kind, value);
    if (kind == ckBIG5ToGB)
        return Variant(BIG5ToGB(value.AsString()));
    if (kind == ckGBToBIG5)
        return Variant(GBToBIG5(value.AsString()));
    return value;
}

// Handles one and two dimensions; an array with more comes back unchanged. Elements are read from
// value and written to result, which keeps the bounds of the input.
Variant TCodeConverter::ConvertArray(int kind, const Variant& value)
{
    Variant result = value;
    const int dims = VarArrayDimCount(value);
    if (dims == 1) {
        // Runs between the array's own bounds, both included, as a variant array need not start at
        // 0. A nested array is converted by recursion and stored in the same place.
        for (int i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i) {
            Variant element = value.GetElement({i});
            if (element.IsArray())
                result.PutElement(ConvertArray(kind, element), {i});
            else if (kind == ckBIG5ToGB || kind == ckGBToBIG5)
                result.PutElement(Variant(kind == ckBIG5ToGB ? BIG5ToGB(element.AsString()) : GBToBIG5(element.AsString())),
                                  {i});
        }
    } else if (dims == 2) {
        // Elements go through ConvertValue, so null and empty cells of a table stay as they are
        // and a cell may itself hold an array.
        for (int i = VarArrayLowBound(value, 1); i <= VarArrayHighBound(value, 1); ++i)
            for (int j = VarArrayLowBound(value, 2); j <= VarArrayHighBound(value, 2); ++j)
                result.PutElement(ConvertValue(kind, value.GetElement({i, j})), {i, j});
    }
    return result;
}

// Without a translator the text passes through untouched, so callers need not check for one.
// GBToBIG5 does the same.
AnsiString TCodeConverter::BIG5ToGB(const AnsiString& text)
{
    if (text.IsEmpty() || !Translator)
        return text;
    return Translator->BIG5ToGB(text);
}

AnsiString TCodeConverter::GBToBIG5(const AnsiString& text)
{
    if (text.IsEmpty() || !Translator)
        return text;
    return Translator->GBToBIG5(text);
}

// Forms

void TCodeConverter::SetFontCharset(int mode, TFont* font)
{
    if (!font)
        return;
    // Both branches use the same face and differ only in the character set. Any other mode leaves
    // the font alone.
    if (mode == 0 || mode == 1 || mode == 4) {
        font->SetName("SimSun");
        font->SetCharset(GB2312_CHARSET);
    } else if (mode == 2 || mode == 3) {
        font->SetName("SimSun");
        font->SetCharset(CHINESEBIG5_CHARSET);
    }
}

AnsiString TCodeConverter::TitleOf(const AnsiString& caption)
{
    // A title shows in the code page the display speaks: the interface's,
    // or the system's where the host set none.
    if (InterfaceCodePage() != TCodePage::BIG5)
        return caption;
    return ConvertValue(ckGBToBIG5, caption).AsString();
}

void TCodeConverter::ConvertFormCaption(TForm* form)
{
    if (form)
        form->SetCaption(TitleOf(form->Caption()));
}

// The list names exceptions: components in it are spared some or all of the conversion, and the
// rest of the form gets it in full. If names is not an array the list stays empty and every
// component is converted.
void TCodeConverter::ConvertFormByList(TForm* form, const Variant& names, bool deep)
{
    if (!Translator)
        return;
    NameList->Clear();
    LoadNameList(names, false);
    // ConvertForm only checks whether this mode text is empty; any other text turns the list on.
    ConvertForm(form, "DO", deep);
}

// Flattens the caller's array into NameList. A plain element becomes an entry of its own, while a
// nested array becomes one entry with its parts joined: Label1 followed by the array Edit1, Font,
// Hint gives two entries, the second holding Edit1, Font and Hint with separators between them.
// The recursive call collects the parts in m_group and adds them at its end.
void TCodeConverter::LoadNameList(const Variant& names, bool grouped)
{
    if (!names.IsArray())
        return;
    if (grouped)
        m_group = "";
    for (int i = VarArrayLowBound(names, 1); i <= VarArrayHighBound(names, 1); ++i) {
        Variant element = names.GetElement({i});
        if (element.IsArray()) {
            LoadNameList(element, true);
        } else if (grouped) {
            if (!m_group.IsEmpty())
                m_group += NameListSeparator;
            m_group += element.AsString();
        } else {
            NameList->Add(element.AsString());
        }
    }
    if (grouped)
        NameList->Add(m_group);
}

// Does the form's own texts, then the shared screen fonts, then each component. The work starts
// from the texts now in the controls, so a second call feeds already converted text to the
// translator again.
void TCodeConverter::ConvertForm(TForm* form, const AnsiString& listMode, bool deep)
{
    if (!Translator || !form)
        return;
    ConvertFormCaption(form);
    for (const char* name : {"Hint", "ButtonHint"}) {
        const TPropInfo* p = GetPropInfo(form, name);
        if (IsTextProp(p) && !GetStrProp(form, name).IsEmpty())
            SetStrProp(form, name, ConvertText(GetStrProp(form, name)));
    }
    if (Screen) {
        SetFontCharset(UIMode, Screen->IconFont());
        SetFontCharset(UIMode, Screen->HintFont());
        SetFontCharset(UIMode, Screen->MenuFont());
    }
    if (Application) {
        // Toggled twice, so the hint window is made anew with the new font.
        Application->SetShowHint(!Application->ShowHint());
        Application->SetShowHint(!Application->ShowHint());
    }

    // A local list, so the loop does not depend on the form's own list staying the same while
    // controls are being changed. A component freed in the meantime would still be visited.
    const std::vector<TComponent*> components = form->ComponentList();
    for (TComponent* component : components) {
        if (!listMode.IsEmpty()) {
            bool listed = false;
            for (int i = 0; i < NameList->Count(); ++i) {
                const AnsiString entry = NameList->Strings(i);
                const int sep = entry.Pos(AnsiString(NameListSeparator));
                // Pos counts from 1 and gives 0 when there is no separator. For Edit1 followed by
                // Font, sep is 6 and the first five characters are the name.
                const AnsiString first = sep > 0 ? entry.SubString(1, sep - 1) : entry;
                if (!SameText(first, component->Name()))
                    continue;
                listed = true;
                // A component without ParentFont raises the platform's
                // property error here, as the listed names are the caller's.
                SetPropValue(component, "ParentFont", Variant(false));
                // An entry with groups still gets the groups it does not name; an entry with a
                // bare name gets none. Either way only the first matching entry counts.
                if (sep > 0)
                    ApplyGroups(component, entry);
                break;
            }
            // Listed components skip the class work as well, so their menus, tabs, list views and
            // grids are left alone.
            if (listed)
                continue;
        }
        // An empty exception text contains no group name, so every group applies. The class work
        // must come second, as it may replace the combo box style set here.
        ApplyGroups(component, "");
        ApplyClassWork(component, deep);
    }
}

void TCodeConverter::ApplyGroups(TComponent* c, const AnsiString& except)
{
    // A group is left out when its name occurs anywhere in the entry.
    const AnsiString upperExcept = except.UpperCase();
    // The test is on substrings of the whole entry, component name included. Naming TitleFont
    // therefore leaves out Font too, while naming Font still lets TitleFont through.
    auto wanted = [&](const char* group) { return upperExcept.Pos(AnsiString(group).UpperCase()) == 0; };

    if (wanted("Font"))
        SetFontCharset(UIMode, ClassProp<TFont>(c, "Font"));
    if (wanted("TitleFont"))
        SetFontCharset(UIMode, ClassProp<TFont>(c, "TitleFont"));
    // Here every control publishes Caption, and for edits and combo boxes it
    // is their Text, which is never converted; a labelled edit or combo box
    // publishes a Caption of its own (its label's), which is.
    const TPropInfo* captionProp = GetPropInfo(c, "Caption");
    const bool captionIsText = (dynamic_cast<TCustomEdit*>(c) || dynamic_cast<TCustomComboBox*>(c))
        && captionProp && captionProp->Owner && captionProp->Owner->Is(TControl::StaticClass());
    if (wanted("Caption") && !captionIsText && IsTextProp(GetPropInfo(c, "Caption"))) {
        const AnsiString caption = GetStrProp(c, "Caption");
        if (!caption.IsEmpty())
            SetStrProp(c, "Caption", ConvertText(caption));
    }
    if (wanted("Hint")) {
        for (const char* name : {"Hint", "ButtonHint"}) {
            if (!IsTextProp(GetPropInfo(c, name)))
                continue;
            const AnsiString hint = GetStrProp(c, name);
            if (!hint.IsEmpty())
                SetStrProp(c, name, ConvertText(hint));
        }
    }
    auto* combo = dynamic_cast<TCustomComboBox*>(c);
    if (wanted("Items")) {
        if (TStrings* items = ClassProp<TStrings>(c, "Items")) {
            // Replacing the whole text rebuilds the list and can lose the selection, so a combo
            // box gets its index back afterwards.
            const int index = combo ? combo->ItemIndex() : -1;
            items->SetText(ConvertText(items->Text()));
            if (combo && items->Count() > 0)
                combo->SetItemIndex(index);
        }
    }
    if (wanted("Lines")) {
        if (TStrings* lines = ClassProp<TStrings>(c, "Lines"))
            lines->SetText(ConvertText(lines->Text()));
    }
    // Only the plain styles are changed to their owner-drawn counterparts; a control with any
    // other style keeps it. A style change can reset the selection, so the combo box index is
    // compared and set again only if it moved.
    if (wanted("Style")) {
        if (EnumProp(c, "Style", "TComboBoxStyle")) {
            const int index = combo ? combo->ItemIndex() : -1;
            const auto style = static_cast<TComboBoxStyle>(GetOrdProp(c, "Style"));
            if (style == csDropDown)
                SetOrdProp(c, "Style", csOwnerDrawVariable);
            else if (style == csDropDownList)
                SetOrdProp(c, "Style", csOwnerDrawFixed);
            if (combo && combo->Items()->Count() > 0 && combo->ItemIndex() != index)
                combo->SetItemIndex(index);
        } else if (EnumProp(c, "Style", "TListBoxStyle")) {
            if (GetOrdProp(c, "Style") == lbStandard)
                SetOrdProp(c, "Style", lbOwnerDrawFixed);
        }
    }
    if (wanted("Panels")) {
        if (auto* panels = ClassProp<TStatusPanels>(c, "Panels"))
            for (int i = 0; i < panels->Count(); ++i)
                panels->Items(i)->SetText(ConvertText(panels->Items(i)->Text()));
    }
}

// Holds the work that published properties alone cannot express. Most of it runs only in UIMode 2,
// where GB text is shown as BIG5; menus become owner-drawn in every mode.
void TCodeConverter::ApplyClassWork(TComponent* c, bool deep)
{
    auto gbToBig5 = [this](const AnsiString& text) { return ConvertValue(ckGBToBIG5, text).AsString(); };

    // A tab set, known by its class name and published Tabs and TabIndex.
    if (UIMode == 2 && (InheritsFromName(c, "TCustomTabSet") || InheritsFromName(c, "TTabSet"))) {
        if (TStrings* tabs = ClassProp<TStrings>(c, "Tabs")) {
            const bool hasIndex = GetPropInfo(c, "TabIndex") != nullptr;
            // Saved first because replacing the tab texts can move the current tab.
            const std::int64_t index = hasIndex ? GetOrdProp(c, "TabIndex") : -1;
            tabs->SetText(gbToBig5(tabs->Text()));
            if (hasIndex)
                SetOrdProp(c, "TabIndex", index);
        }
    }
    if (auto* menu = dynamic_cast<TMenu*>(c))
        menu->SetOwnerDraw(true);
    if (UIMode == 2) {
        if (auto* listView = dynamic_cast<TCustomListView*>(c))
            ConvertListView(listView);
        // The condition panel of the control library, known by its class
        // name and published texts: its inner list view is its own
        // component, not the form's.
        if (InheritsFromName(c, "TSelectPanel"))
            ConvertSelectPanel(c);
        // Overrides the style chosen in ApplyGroups: a csDropDown box became csOwnerDrawVariable
        // there and ends as csOwnerDrawFixed here. A box with items but no selection also gets its
        // first item selected.
        if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) {
            if (combo->Style() != csSimple)
                combo->SetStyle(csOwnerDrawFixed);
            if (combo->ItemIndex() < 0 && combo->Items()->Count() > 0)
                combo->SetItemIndex(0);
        }
        if (auto* navigator = dynamic_cast<TDBNavigator*>(c)) {
            TStrings* hints = navigator->Hints();
            for (int i = 0; i < hints->Count(); ++i)
                hints->SetStrings(i, gbToBig5(hints->Strings(i)));
        }
    }
    if (deep) {
        // GetNext goes through the whole tree, child nodes included, so no recursion is needed.
        if (auto* tree = dynamic_cast<TCustomTreeView*>(c))
            for (TTreeNode* node = tree->Items()->GetFirstNode(); node; node = node->GetNext())
                node->SetText(gbToBig5(node->Text()));
        // The align grid is tested first and the plain grid only after it, so a grid that passes
        // both tests is converted once.
        if (auto* grid = dynamic_cast<TStringAlignGrid*>(c))
            ConvertAlignGrid(grid);
        else if (auto* grid = dynamic_cast<TStringGrid*>(c))
            for (int row = 0; row < grid->RowCount(); ++row)
                for (int col = 0; col < grid->ColCount(); ++col)
                    grid->SetCells(col, row, gbToBig5(grid->Cells(col, row)));
    }
}

void TCodeConverter::ConvertSelectPanel(TComponent* panel)
{
    auto gbToBig5 = [this](const AnsiString& text) { return ConvertValue(ckGBToBIG5, text).AsString(); };
    if (TStrings* hints = ClassProp<TStrings>(panel, "ChildHints"))
        for (int i = 0; i < hints->Count(); ++i)
            hints->SetStrings(i, gbToBig5(hints->Strings(i)));
    // The words go back as a whole, so the panel lays itself out once.
    for (const char* name : {"BeginWords", "FinalWords"})
        if (TStrings* words = ClassProp<TStrings>(panel, name)) {
            // The temporary list is freed at the end of this block, so the property's setter has
            // to take over its contents and not keep the pointer.
            TOwned<TStringList> converted = MakeOwned<TStringList>();
            for (int i = 0; i < words->Count(); ++i)
                converted->Add(gbToBig5(words->Strings(i)));
            SetObjectProp(panel, name, converted.get());
        }
    if (IsTextProp(GetPropInfo(panel, "HintWord")))
        SetStrProp(panel, "HintWord", gbToBig5(GetStrProp(panel, "HintWord")));
    // Found by component name within the panel; if the name does not match, the list view is
    // silently skipped.
    if (auto* listView = dynamic_cast<TCustomListView*>(panel->FindComponent("FListView")))
        ConvertListView(listView);
}

void TCodeConverter::ConvertListView(TCustomListView* listView)
{
    auto gbToBig5 = [this](const AnsiString& text) { return ConvertValue(ckGBToBIG5, text).AsString(); };
    TListColumns* columns = listView->Columns();
    for (int i = 0; i < columns->Count(); ++i)
        columns->Items(i)->SetCaption(gbToBig5(columns->Items(i)->Caption()));
    TListItems* items = listView->Items();
    // Held until the method returns, so the many item changes count as one update.
    TUpdateGuard update(*items);
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        item->SetCaption(gbToBig5(item->Caption()));
        // Sub-item k shows in column k + 1; those without a column are not
        // seen and stay as they are.
        TStrings* subItems = item->SubItems();
        // With three columns, sub-items 0 and 1 are converted; for k = 2 the test 3 < 3 fails.
        for (int k = 0; k < subItems->Count() && k + 1 < columns->Count(); ++k)
            subItems->SetStrings(k, gbToBig5(subItems->Strings(k)));
    }
}

// Fonts and cell controls can be set for a cell, a row or a column, and each level may be null, so
// the helpers test before use. Columns have a loop of their own, so that their settings are
// handled once and not again for each row.
void TCodeConverter::ConvertAlignGrid(TStringAlignGrid* grid)
{
    auto gbToBig5 = [this](const AnsiString& text) { return ConvertValue(ckGBToBIG5, text).AsString(); };
    auto font = [this](TFont* f) {
        if (f)
            SetFontCharset(UIMode, f);
    };
    auto list = [&](TCellControl* control) {
        if (control)
            control->Items()->SetText(gbToBig5(control->Items()->Text()));
    };
    for (int row = 0; row < grid->RowCount(); ++row) {
        font(grid->FontRow(row));
        font(grid->FontFixedRow(row));
        list(grid->ControlRow(row));
        for (int col = 0; col < grid->ColCount(); ++col) {
            grid->SetCells(col, row, gbToBig5(grid->Cells(col, row)));
            grid->SetHintCell(col, row, gbToBig5(grid->HintCell(col, row)));
            font(grid->FontCell(col, row));
            list(grid->ControlCell(col, row));
        }
    }
    for (int col = 0; col < grid->ColCount(); ++col) {
        font(grid->FontCol(col));
        font(grid->FontFixedCol(col));
        list(grid->ControlCol(col));
    }
}

// Returns the modal result of the dialog, or 0 without showing anything when the message is empty.
int TCodeConverter::MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons)
{
    if (message.IsEmpty())
        return 0;
    AnsiString text = message;
    // Added before the dialog is created, since the dialog is sized from its text.
    if (UICodePage == TCodePage::GB || OSCodePage == TCodePage::GB)
        text += "      ";
    TOwned<TForm> dialog(CreateMessageDialog(text, type, buttons));
    // With a form as owner, the dialog takes over its caption, and a minimized owner is restored
    // first. With any other owner the dialog keeps its own caption.
    if (auto* owner = dynamic_cast<TForm*>(Owner())) {
        if (owner->WindowState() == wsMinimized)
            owner->SetWindowState(wsNormal);
        dialog->SetCaption(owner->Caption());
    }
    SetFontCharset(UIMode, dialog->Font());
    return dialog->ShowModal();
}

// The code-page-950 extension

bool TCodePage950Extension::Decode(unsigned char lead, unsigned char trail, char16_t& ch) const
{
    // The trail byte gives the high half and the lead byte the low half: 0x81 0x80 becomes 0xA001,
    // and 0xFE 0xA0 becomes 0xC07E. Standard BIG5 does not use trail bytes from 0x80 to 0xA0.
    if (lead >= 0x81 && trail >= 0x80 && trail <= 0xA0) {
        ch = static_cast<char16_t>((trail + 0x20) << 8 | (lead - 0x80));
        return true;
    }
    // Maps trails 0xC0 to 0xDF onto 0xC101 to 0xC120, and 0xE1 to 0xFE onto 0xC122 to 0xC13F.
    // Trail 0xE0 is left out, and Encode refuses 0xC121 to match.
    if (lead == 0xA3 && ((trail >= 0xC0 && trail <= 0xDF) || (trail >= 0xE1 && trail <= 0xFE))) {
        ch = static_cast<char16_t>(0xC041 + trail);
        return true;
    }
    return false;
}

// The inverse of Decode; a change to the ranges or offsets in one needs the same change in the
// other. When it returns false, lead and trail are left untouched.
bool TCodePage950Extension::Encode(char16_t ch, unsigned char& lead, unsigned char& trail) const
{
    const unsigned hh = ch >> 8, ll = ch & 0xFF;
    // 0xA001 gives lead 0x81 and trail 0x80 again. This range ends at 0xC07E, below the 0xC101
    // where the next one starts, so the two tests cannot both match.
    if (hh >= 0xA0 && hh <= 0xC0 && ll >= 0x01 && ll <= 0x7E) {
        lead = static_cast<unsigned char>(ll + 0x80);
        trail = static_cast<unsigned char>(hh - 0x20);
        return true;
    }
    if ((ch >= 0xC101 && ch <= 0xC120) || (ch >= 0xC122 && ch <= 0xC13F)) {
        lead = 0xA3;
        // Undoes the 0xC041 offset on the low byte: 0x01 + 0xBF is 0xC0, and 0x3F + 0xBF is 0xFE.
        trail = static_cast<unsigned char>(ll + 0xBF);
        return true;
    }
    return false;
}

namespace {

// UseKBIG5 of the host key; a missing key or value counts as on.
bool UseKBIG5()
{
    try {
        TOwned<TRegistry> reg = MakeOwned<TRegistry>();
        bool on = true;
        reg->SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg->OpenKeyReadOnly(detail::HostRegistryKey) && reg->ValueExists("UseKBIG5")) {
            // The value may be stored as a number or as text. As text, only exactly "0" switches
            // it off; any other string counts as on. A registry exception on the way counts as on
            // too.
            if (reg->GetDataType("UseKBIG5") == rdInteger)
                on = reg->ReadInteger("UseKBIG5") != 0;
            else
                on = reg->ReadString("UseKBIG5") != "0";
        }
        return on;
    } catch (const ERegistryException&) {
        return true;
    }
}

} // namespace

// The registry is read only when the system's ANSI code page is BIG5. When the answer is off, null
// is passed on in place of an extension. The constant below calls this during static
// initialization, where C++ sets no order between source files, so nothing used here may depend on
// another file's dynamic initialization.
bool ApplyCodePage950Extension()
{
    const bool on = GetACP() == CodePages::BIG5 && UseKBIG5();
    SetCodePageExtension(CodePages::BIG5, on ? std::make_shared<TCodePage950Extension>() : nullptr);
    return on;
}

namespace {
// Decided once as the library is loaded.
const bool codePage950ExtensionAtLoad = ApplyCodePage950Extension();
} // namespace
