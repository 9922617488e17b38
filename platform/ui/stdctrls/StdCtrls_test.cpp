/*
 * Plays a user on a form of stock controls with scripted keys, clicks and window messages, then
 * checks their state, the events they fired and what they painted. A typical test puts controls on
 * the fixture's form, attaches handlers that append to one shared trace, and shows the form, which
 * empties the trace. It then acts and compares the trace as one string, so the order and the
 * number of events count as much as their kind. Painting is compared as the text log of a
 * recording canvas. The combo box tests add to the fixture a ready-filled box whose events are
 * traced.
 */
#include "platform/ui/stdctrls/StdCtrls.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Clipbrd.h"
#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/WindowInput.h"
#include "platform/ui/stdctrls/StdCtrlsTesting_test.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testdoubles::Trace;

// Puts controls on the fixture's form and plays the user on it.
class TStdCtrlsTest : public testdoubles::TStockFormTest {
protected:
    // The form owns the control even when another parent is given, so it goes with the form in
    // TearDown and a test need not free it. Positions are relative to the parent, which is the
    // form unless one is passed.
    template<typename T>
    T* Put(const char* name, int left, int top, int width, int height, TWinControl* parent = nullptr)
    {
        T* c = New<T>(form);
        c->SetName(name);
        c->SetParent(parent ? parent : form);
        c->SetBounds(left, top, width, height);
        return c;
    }
    // Put the controls on first: showing the form also focuses the first one that can take it, and
    // many tests press keys without setting the focus. The trace is emptied last, so what the
    // setup fired does not count. In the radio button test, for instance, checking "a" before this
    // call leaves no "a;" behind.
    void ShowForm()
    {
        form->Show();
        Trace().clear();
    }
    // Appends "name;" to the trace.
    TNotifyEvent Note(const char* name)
    {
        // The handler runs long after this call has returned, so it keeps its own copy of the
        // string and not the caller's pointer.
        std::string entry = std::string(name) + ";";
        return MakeEvent<void(TObject*)>([entry](TObject*) { Trace() += entry; });
    }
    // Types the bytes of a text one WM_CHAR at a time.
    static void Type(const AnsiString& text) { ScriptedUser().TypeText(text); }
    static void Press(WORD key, TShiftState shift = {}) { ScriptedUser().PressKey(key, shift); }
};

// Paints a control alone into a recording canvas and answers the log.
std::string PaintLog(TControl* control)
{
    // Paints into a canvas of the control's own size, so logged positions count from the control's
    // top left corner. The form need not be shown for this.
    auto* canvas = New<TCanvas>();
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{control->Width(), control->Height()});
    // Taken before the move, since the canvas owns the backend from then on. The pointer is good
    // until canvas->Free(), which is why the log is copied out first.
    TRecordingCanvasBackend* log = backend.get();
    canvas->SetBackend(std::move(backend));
    control->PaintTo(canvas);
    std::string result = log->Log();
    canvas->Free();
    return result;
}

// ---------------------------------------------------------------------------
// TEdit

TEST_F(TStdCtrlsTest, TextBoxesKeepTheWindowColourOnAColouredParent)
{
    // The form gets another colour than a text box's, so a box that took its parent's colour would
    // be noticed.
    form->SetColor(clBtnFace);
    auto* edit = Put<TEdit>("ed", 8, 8, 100, 21);
    auto* memo = Put<TMemo>("mm", 8, 40, 100, 40);
    auto* combo = Put<TComboBox>("cb", 8, 90, 100, 21);
    auto* list = Put<TListBox>("lb", 8, 120, 100, 60);
    for (TControl* c : std::initializer_list<TControl*>{edit, memo, combo, list}) {
        SCOPED_TRACE(c->Name().str());
        EXPECT_EQ(c->Color(), clWindow);
        EXPECT_FALSE(c->ParentColor());
    }
    // A later change of the parent's colour goes through another path than the colour found at
    // creation, and must not reach the edit either.
    form->SetColor(clRed);
    EXPECT_EQ(edit->Color(), clWindow);
}

// A double-byte character arrives as two WM_CHAR messages. OnKeyPress sees both bytes, but the
// text changes once, when the second byte completes the character, so a single "change;" follows
// the two keys. SelStart counts bytes and ends at 2.
TEST_F(TStdCtrlsTest, EditJoinsTheTwoBytesOfADoubleByteCharacter)
{
    auto* ed = Put<TEdit>("ed", 10, 10, 100, 21);
    ShowForm();
    ed->SetText("");
    ed->OnChange = Note("change");
    // The cast matters where char is signed: a byte above 127 would otherwise be written as a
    // negative number and not match ByteAt, which counts from 1.
    ed->OnKeyPress = MakeEvent<void(TObject*, char&)>([](TObject*, char& key) {
        Trace() += "key " + std::to_string(static_cast<unsigned char>(key)) + ";";
    });
    AnsiString jian = GB("检");
    Type(jian);
    EXPECT_EQ(Trace(), "key " + std::to_string(jian.ByteAt(1)) + ";key " + std::to_string(jian.ByteAt(2)) + ";change;");
    EXPECT_EQ(ed->Text(), jian);
    EXPECT_EQ(ed->SelStart(), 2);
    EXPECT_TRUE(ed->Modified());
}

TEST_F(TStdCtrlsTest, EditMaxLengthCountsBytesAndNeverSplitsACharacter)
{
    auto* ed = Put<TEdit>("ed", 10, 10, 100, 21);
    ShowForm();
    ed->SetText("");
    // With room for 5 bytes, "ab" and the first character take 4. The second character is refused
    // whole and leaves byte 5 free, which "c" then fills, and "d" finds no room.
    ed->SetMaxLength(5);
    Type(AnsiString("ab") + GB("检验"));
    EXPECT_EQ(ed->Text(), AnsiString("ab") + GB("检")) << "the second character would need bytes 5 and 6";
    Type("c");
    EXPECT_EQ(ed->Text(), AnsiString("ab") + GB("检") + "c");
    Type("d");
    EXPECT_EQ(ed->Text().Length(), 5);

    // A paste is cut to the room left, before a character that does not fit.
    ed->SetText("12");
    // The caret stands after "12", so the paste has 5 - 2 = 3 bytes of room. One character takes 2
    // of them, the next does not fit, and the text ends at 4 bytes with one left unused.
    ed->SetSelStart(2);
    ed->SetMaxLength(5);
    Clipboard()->SetAsText(GB("检验单"));
    Press('V', {ssCtrl});
    EXPECT_EQ(ed->Text(), AnsiString("12") + GB("检"));

    // The program's own text is not cut.
    ed->SetText("1234567");
    EXPECT_EQ(ed->Text(), "1234567");
}

// OnChange follows the text, whoever changes it, while Modified tells the user's changes from the
// program's: typing sets it and SetText clears it. The three changes are "A01" (once, although set
// twice), the typed "x" and "B".
TEST_F(TStdCtrlsTest, EditFiresOnChangeForTheProgramsTextToo)
{
    auto* ed = Put<TEdit>("ed", 10, 10, 100, 21);
    ShowForm();
    ed->OnChange = Note("change");
    ed->SetText("A01");
    ed->SetText("A01");
    EXPECT_EQ(Trace(), "change;") << "setting the same text is no change";
    EXPECT_FALSE(ed->Modified());
    Type("x");
    EXPECT_TRUE(ed->Modified());
    ed->SetText("B");
    EXPECT_FALSE(ed->Modified());
    EXPECT_EQ(Trace(), "change;change;change;");
}

TEST_F(TStdCtrlsTest, EditKeysMoveOverWholeCharacters)
{
    auto* ed = Put<TEdit>("ed", 10, 10, 100, 21);
    ShowForm();
    // Six bytes: "a" at 0, the two characters at 1 and 3, "b" at 5. The caret may stand at 0, 1,
    // 3, 5 and 6, but not at 2 or 4.
    AnsiString text = AnsiString("a") + GB("检验") + "b";
    ed->SetText(text);
    ed->SetSelStart(0);
    // The steps build on each other, so their order matters. SelStart is the lower end of the
    // selection whichever way it grew: from the caret at 6, Shift+Left gives 5 with length 1, then
    // 3 with length 3.
    struct Step {
        WORD key;
        TShiftState shift;
        int selStart, selLength;
        const char* what;
    } steps[] = {
        {VK_END, {}, 6, 0, "End"},
        {VK_LEFT, {ssShift}, 5, 1, "Shift+Left over b"},
        {VK_LEFT, {ssShift}, 3, 3, "Shift+Left over a whole character"},
        {VK_LEFT, {}, 3, 0, "Left collapses to the selection's start"},
        {VK_HOME, {ssShift}, 0, 3, "Shift+Home"},
        {VK_RIGHT, {}, 3, 0, "Right collapses to the selection's end"},
        {VK_LEFT, {}, 1, 0, "Left steps over a double-byte character"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Press(s.key, s.shift);
        EXPECT_EQ(ed->SelStart(), s.selStart);
        EXPECT_EQ(ed->SelLength(), s.selLength);
    }
    // The caret is at 1 after the last step, so Delete takes the whole first character, bytes 1
    // and 2. In the 4 bytes left, End and Left put the caret at 3, and Backspace takes the other
    // character, again both bytes.
    Press(VK_DELETE);
    EXPECT_EQ(ed->Text(), AnsiString("a") + GB("验") + "b");
    Press(VK_END);
    Press(VK_LEFT);
    Press(VK_BACK);
    EXPECT_EQ(ed->Text(), "ab");
    ed->SetSelStart(2);
    EXPECT_EQ(ed->SelStart(), 2);
    ed->SetText(GB("检验"));
    ed->SetSelStart(1);
    EXPECT_EQ(ed->SelStart(), 0) << "a position inside a character snaps to its start";
}

// The clipboard is shared and carries text from one step to the next, so the steps cannot be
// reordered freely: the "he" cut here is what Ctrl+V appends to "llo" further down.
TEST_F(TStdCtrlsTest, EditClipboardKeysHonourReadOnlyAndPasswords)
{
    auto* ed = Put<TEdit>("ed", 10, 10, 100, 21);
    ShowForm();
    ed->SetText("hello");
    ed->SelectAll();
    Press('C', {ssCtrl});
    EXPECT_EQ(Clipboard()->AsText(), "hello");
    ed->SetSelStart(0);
    ed->SetSelLength(2);
    Press('X', {ssCtrl});
    EXPECT_EQ(ed->Text(), "llo");
    EXPECT_EQ(Clipboard()->AsText(), "he");
    Press(VK_END);
    Press('V', {ssCtrl});
    EXPECT_EQ(ed->Text(), "llohe");
    // Ctrl+A selects the whole text, which the next character replaces.
    Press(VK_END);
    Press('A', {ssCtrl});
    EXPECT_EQ(ed->SelLength(), 5);
    Type("q");
    EXPECT_EQ(ed->Text(), "q");
    ed->SetText("llohe");

    ed->SetReadOnly(true);
    // With the whole text selected, any one of the four keys that got through would remove or
    // replace all of it, so one comparison at the end covers them.
    ed->SelectAll();
    Press('X', {ssCtrl});
    Press('V', {ssCtrl});
    Type("z");
    Press(VK_BACK);
    EXPECT_EQ(ed->Text(), "llohe") << "a read-only edit changes by no key";
    // The clipboard is overwritten first, so the text found there afterwards must come from this
    // Ctrl+C and not from an earlier step.
    Clipboard()->SetAsText("");
    Press('C', {ssCtrl});
    EXPECT_EQ(Clipboard()->AsText(), "llohe") << "but it copies";

    ed->SetReadOnly(false);
    ed->SetPasswordChar('*');
    // A marker on the clipboard: if either key copied the password, or its asterisks, the marker
    // would be gone. Ctrl+X must also leave the text alone, or it would delete what it did not
    // copy.
    Clipboard()->SetAsText("kept");
    ed->SelectAll();
    Press('C', {ssCtrl});
    Press('X', {ssCtrl});
    EXPECT_EQ(Clipboard()->AsText(), "kept") << "a password gives nothing to copy";
    EXPECT_EQ(ed->Text(), "llohe");
}

TEST_F(TStdCtrlsTest, EditSelectsAllWhenEnteredByTabNotByClick)
{
    auto* first = Put<TEdit>("first", 10, 10, 100, 21);
    auto* ed = Put<TEdit>("ed", 10, 40, 100, 21);
    ShowForm();
    ed->SetText("abcdef");
    first->SetFocus();
    Press(VK_TAB);
    EXPECT_TRUE(ed->Focused());
    EXPECT_EQ(ed->SelLength(), 6);
    // The focus leaves the field again, so that the click enters it just as Tab did. Tab selected
    // all 6 bytes; the click places the caret and leaves nothing selected.
    first->SetFocus();
    ScriptedUser().Click(ed);
    EXPECT_TRUE(ed->Focused());
    EXPECT_EQ(ed->SelLength(), 0);
}

TEST_F(TStdCtrlsTest, EditCharCaseLeavesDoubleByteCharactersWhole)
{
    auto* ed = Put<TEdit>("ed", 10, 10, 100, 21);
    ShowForm();
    ed->SetText("");
    ed->SetCharCase(ecUpperCase);
    // A double-byte character whose trail byte is the letter 'a'.
    AnsiString odd("\x81\x61", 2);
    // Upper-casing byte by byte would turn the pair 81 61 into 81 41, another character. The case
    // rule must step over both bytes of a pair, while the plain "ab" before it does change.
    Type(AnsiString("ab") + odd);
    EXPECT_EQ(ed->Text(), AnsiString("AB") + odd);
    ed->SetText("xy");
    EXPECT_EQ(ed->Text(), "XY");
}

// ---------------------------------------------------------------------------
// TMemo

TEST_F(TStdCtrlsTest, MemoLinesAndReturns)
{
    auto* memo = Put<TMemo>("memo", 10, 10, 200, 80);
    auto* ok = Put<TButton>("ok", 10, 150, 75, 25);
    ok->SetDefault(true);
    ok->OnClick = Note("ok");
    ShowForm();
    // Starts from an empty memo, so that the two lines added are its whole text. They are joined
    // by one CR LF with none after the last line.
    memo->Clear();
    memo->Lines()->Add("one");
    memo->Lines()->Add(GB("二"));
    EXPECT_EQ(memo->Text(), AnsiString("one\r\n") + GB("二"));
    EXPECT_EQ(memo->Lines()->Count(), 2);
    memo->SetFocus();
    memo->SetSelStart(3);
    Press(VK_RETURN);
    Type("xy");
    EXPECT_EQ(memo->Lines()->Count(), 3);
    EXPECT_EQ(memo->Lines()->Strings(1), "xy");
    EXPECT_EQ(memo->CaretPos(), (TPoint{2, 1}));
    // Moving between lines goes by pixels and answers in bytes. "xy" is 2 x 6 = 12 pixels wide,
    // just as wide as the one double-byte character below it, so the caret lands behind that
    // character, at byte column 2.
    Press(VK_DOWN);
    EXPECT_EQ(memo->CaretPos(), (TPoint{2, 2})) << "down keeps the caret's pixel column: after the double-byte character";
    Press(VK_UP);
    Press(VK_UP);
    EXPECT_EQ(memo->CaretPos(), (TPoint{2, 0}));
    EXPECT_EQ(Trace(), "") << "a memo that wants returns keeps Enter from the default button";

    // Without WantReturns, Enter passes the memo by and clicks the default button. The line count
    // stays at 3, which shows that the key did not do both.
    memo->SetWantReturns(false);
    Press(VK_RETURN);
    EXPECT_EQ(Trace(), "ok;");
    EXPECT_EQ(memo->Lines()->Count(), 3);
}

// ---------------------------------------------------------------------------
// TLabel

TEST_F(TStdCtrlsTest, LabelSizesToItsTextAndItsAcceleratorFocusesItsControl)
{
    auto* other = Put<TEdit>("other", 10, 10, 100, 21);
    auto* ed = Put<TEdit>("ed", 100, 40, 100, 21);
    auto* lbl = Put<TLabel>("lbl", 10, 40, 10, 10);
    lbl->SetCaption(GB("检验(&J)"));
    // Fixed metrics: 6 pixels a single-byte character, 12 a double-byte one,
    // the "&" not counted; the height is the font's 11 pixels.
    EXPECT_EQ(lbl->Width(), 2 * 12 + 3 * 6);
    EXPECT_EQ(lbl->Height(), 11);
    // The label is 42 pixels wide at left 10, so its right edge is at 52. "ab" needs 12 pixels,
    // and the label must move its left edge to 40 to keep that right edge.
    lbl->SetAlignment(taRightJustify);
    lbl->SetCaption("ab");
    EXPECT_EQ(lbl->Left() + lbl->Width(), 10 + 42) << "a right-aligned label keeps its right edge";
    lbl->SetCaption(GB("检验(&J)"));
    // A label cannot take the focus itself, so its accelerator passes it to this control. The
    // form's first focus goes to "other", so Alt+J has a real move to make.
    lbl->SetFocusControl(ed);
    ShowForm();
    EXPECT_TRUE(other->Focused());
    Press('J', {ssAlt});
    EXPECT_TRUE(ed->Focused());
    // The label holds a plain pointer to a control it does not own. It must drop the pointer when
    // that control is freed, or the next Alt+J would use freed memory.
    ed->Free();
    EXPECT_EQ(lbl->FocusControl(), nullptr);
}

TEST_F(TStdCtrlsTest, LabelPaintsItsBackgroundAndText)
{
    auto* lbl = Put<TLabel>("lbl", 0, 0, 10, 10);
    lbl->SetCaption("&Go");
    // Automatic sizing goes off before the bounds are set, so the label keeps the 40 x 15 given
    // here and does not shrink to its text.
    lbl->SetAutoSize(false);
    lbl->SetBounds(0, 0, 40, 15);
    lbl->SetLayout(tlCenter);
    // The text is centred vertically: (15 - 11) / 2 = 2. The "&" is not drawn but becomes the line
    // under the 6-pixel "G", at the bottom of the text.
    EXPECT_EQ(PaintLog(lbl),
        "FillRect 0,0,40,15 #D4D0C8\n"
        "Text 0,2 \"Go\" MS Sans Serif/-11/#000000 clip 0,2,40,17\n"
        "Line 0,12-6,12 #000000/1\n");
    // Transparent means that no background is filled. A disabled caption is drawn twice, first
    // white and one pixel right and down, then grey at its own place. The order matters, as the
    // grey text must cover the white.
    lbl->SetTransparent(true);
    lbl->SetEnabled(false);
    EXPECT_EQ(PaintLog(lbl),
        "Text 1,3 \"Go\" MS Sans Serif/-11/#FFFFFF clip 1,3,41,18\n"
        "Line 1,13-7,13 #FFFFFF/1\n"
        "Text 0,2 \"Go\" MS Sans Serif/-11/#808080 clip 0,2,40,17\n"
        "Line 0,12-6,12 #808080/1\n");
}

// ---------------------------------------------------------------------------
// TButton

class TDialog : public TForm {
    // A modal dialog with a field, an OK and a Cancel button. It is a class of its own so that
    // ScriptedUser can pick it by type while it is shown.
    KW_CLASS(TDialog, TForm)
public:
    void Create(TComponent* owner) override
    {
        // The base class comes first, since the setters and the controls created below need a form
        // that is already set up.
        inherited::Create(owner);
        SetBorderStyle(bsDialog);
        SetBounds(0, 0, 300, 200);
        // The edit is created first and so gets the focus when the dialog opens. The tests depend
        // on this: with a button focused, Enter would click that button and not the default one.
        ed = New<TEdit>(this);
        ed->SetParent(this);
        ok = New<TButton>(this);
        ok->SetParent(this);
        ok->SetBounds(10, 100, 75, 25);
        ok->SetCaption(GB("确定(&O)"));
        ok->SetDefault(true);
        // This pair closes the dialog without a handler: Default sends Enter to the button, and a
        // click hands ModalResult to the form, which ends ShowModal with that value. Cancel does
        // the same for Escape.
        ok->SetModalResult(mrOk);
        cancel = New<TButton>(this);
        cancel->SetParent(this);
        cancel->SetBounds(100, 100, 75, 25);
        cancel->SetCaption(GB("取消"));
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
    }
    // The dialog owns all three controls, so these pointers last as long as it does and are not
    // freed separately.
    TEdit* ed = nullptr;
    TButton* ok = nullptr;
    TButton* cancel = nullptr;
};

TEST_F(TStdCtrlsTest, DefaultAndCancelButtonsCloseAModalFormWithTheirResult)
{
    auto* dlg = New<TDialog>(nullptr);
    struct Case {
        WORD key;
        TModalResult result;
    } cases[] = {{VK_RETURN, mrOk}, {VK_ESCAPE, mrCancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The action is given before ShowModal because that call does not return until the dialog
        // closes. It runs while the dialog is open, and its last key must close it.
        ScriptedUser().ActOnForm<TDialog>([&](TDialog* d) {
            EXPECT_TRUE(d->ed->Focused());
            Type("A");
            Press(c.key);
        });
        EXPECT_EQ(dlg->ShowModal(), c.result);
        EXPECT_EQ(dlg->ed->Text(), "A");
        // The same dialog is shown again, and hiding it does not reset its controls. Without this
        // the next pass would find "AA".
        dlg->ed->SetText("");
    }

    // The OK handler may refuse: the form stays open until Cancel.
    dlg->ok->OnClick = MakeEvent<void(TObject*)>([dlg](TObject*) {
        Trace() += "ok;";
        // The button gives its result to the form before OnClick runs, so the handler can take it
        // back here. The form sees mrNone and stays open.
        dlg->SetModalResult(mrNone);
    });
    // Enter is refused by the handler, so this action must go on to click Cancel, or ShowModal
    // would not return.
    ScriptedUser().ActOnForm<TDialog>([](TDialog* d) {
        Press(VK_RETURN);
        EXPECT_TRUE(d->Visible());
        ScriptedUser().Click(d->cancel);
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_EQ(Trace(), "ok;");
    // Created without an owner, so nothing else frees it.
    dlg->Free();
}

TEST_F(TStdCtrlsTest, EnterClicksTheFocusedButtonAndSpaceAndAcceleratorsClickToo)
{
    auto* ed = Put<TEdit>("ed", 10, 10, 100, 21);
    auto* def = Put<TButton>("def", 10, 100, 75, 25);
    auto* other = Put<TButton>("other", 100, 100, 75, 25);
    def->SetDefault(true);
    def->SetCaption("&Default");
    other->SetCaption("&Other");
    def->OnClick = Note("def");
    other->OnClick = Note("other");
    ShowForm();
    ASSERT_TRUE(ed->Focused());
    // The default button is active while the focus is on a control that is no button. A focused
    // button takes that role over, and Enter with it.
    EXPECT_TRUE(def->Active());
    // In turn: Enter in the edit clicks "def", Enter and Space on the focused "other" click it
    // twice, and Alt+D clicks "def" from there. The last Enter, with "def" disabled, adds nothing.
    Press(VK_RETURN);
    other->SetFocus();
    EXPECT_FALSE(def->Active());
    Press(VK_RETURN);
    Press(VK_SPACE);
    Press('D', {ssAlt});
    def->SetEnabled(false);
    ed->SetFocus();
    Press(VK_RETURN);
    EXPECT_EQ(Trace(), "def;other;other;def;") << "a disabled default button takes no Enter";
}

TEST_F(TStdCtrlsTest, ButtonPaintsPressedAndFocused)
{
    auto* btn = Put<TButton>("btn", 0, 0, 40, 20);
    btn->SetCaption("OK");
    ShowForm();
    // The focused button has a black frame around its two bevels, which lie one pixel further in.
    // The 12-pixel caption is centred at (40 - 12) / 2 = 14 and, rounded down, (20 - 11) / 2 = 4.
    EXPECT_EQ(PaintLog(btn),
        "FillRect 0,0,40,20 #D4D0C8\n"
        "FrameRect 0,0,40,20 #000000\n"
        "Polyline 1,18 1,1 38,1 #FFFFFF/1\n"
        "Polyline 38,1 38,18 0,18 #404040/1\n"
        "Polyline 2,17 2,2 37,2 #D4D0C8/1\n"
        "Polyline 37,2 37,17 1,17 #808080/1\n"
        "Text 14,4 \"OK\" MS Sans Serif/-11/#000000 clip 1,1,39,19\n"
        "FocusRect 4,4,36,16\n");
    // The press is sent without its release, to paint the button while it is held down. A single
    // grey frame then replaces the raised bevels and the caption moves one pixel right and down.
    btn->Perform(WM_LBUTTONDOWN, MK_LBUTTON, TWMMouse::MakePos(5, 5));
    std::string pressed = PaintLog(btn);
    EXPECT_NE(pressed.find("FrameRect 1,1,39,19 #808080\nText 15,5 \"OK\""), std::string::npos) << pressed;
    // Ends the press, so the button is not freed while it still waits for the release.
    btn->Perform(WM_LBUTTONUP, 0, TWMMouse::MakePos(5, 5));
}

// ---------------------------------------------------------------------------
// TCheckBox

TEST_F(TStdCtrlsTest, CheckBoxTogglesByClickSpaceAndAccelerator)
{
    auto* ed = Put<TEdit>("ed", 10, 10, 100, 21);
    auto* chk = Put<TCheckBox>("chk", 10, 40, 97, 17);
    chk->SetCaption("&Urgent");
    chk->OnClick = Note("click");
    ShowForm();
    ScriptedUser().Click(chk);
    EXPECT_EQ(chk->State(), cbChecked);
    EXPECT_TRUE(chk->Focused());
    Press(VK_SPACE);
    EXPECT_EQ(chk->State(), cbUnchecked);
    // The focus is moved away so that Alt+U has to do two things: toggle the box and bring the
    // focus back to it.
    ed->SetFocus();
    Press('U', {ssAlt});
    EXPECT_TRUE(chk->Checked());
    EXPECT_TRUE(chk->Focused());
    // The box is already checked here, so this line fires nothing. The next one does change the
    // state and gives the fourth "click;".
    chk->SetChecked(true);
    chk->SetChecked(false);
    EXPECT_EQ(Trace(), "click;click;click;click;") << "every change of state clicks, the program's too";

    // With grayed allowed, clicks go round three states: unchecked, grayed, checked and back to
    // unchecked. Without it, a click just switches between two.
    struct Case {
        bool allowGrayed;
        TCheckBoxState from, to;
    } cases[] = {
        {false, cbUnchecked, cbChecked}, {false, cbChecked, cbUnchecked}, {true, cbUnchecked, cbGrayed},
        {true, cbGrayed, cbChecked}, {true, cbChecked, cbUnchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.allowGrayed << " " << c.from);
        chk->SetAllowGrayed(c.allowGrayed);
        chk->SetState(c.from);
        ScriptedUser().Click(chk);
        EXPECT_EQ(chk->State(), c.to);
    }
}

TEST_F(TStdCtrlsTest, CheckBoxPaintsItsMarkAndCaption)
{
    auto* chk = Put<TCheckBox>("chk", 0, 0, 60, 17);
    chk->SetCaption("Yes");
    chk->SetChecked(true);
    // The 13-pixel mark is centred in the height of 17, so it starts at (17 - 13) / 2 = 2. The
    // caption follows 4 pixels after it, at 17. There is no focus rectangle, as the form is not
    // shown.
    EXPECT_EQ(PaintLog(chk),
        "FillRect 0,0,60,17 #D4D0C8\n"
        "FillRect 0,2,13,15 #FFFFFF\n"
        "Polyline 0,14 0,2 12,2 #808080/1\n"
        "Polyline 12,2 12,14 -1,14 #FFFFFF/1\n"
        "Polyline 1,13 1,3 11,3 #404040/1\n"
        "Polyline 11,3 11,13 0,13 #D4D0C8/1\n"
        "Polyline 3,7 5,9 10,4 #000000/1\n"
        "Polyline 3,8 5,10 10,5 #000000/1\n"
        "Polyline 3,9 5,11 10,6 #000000/1\n"
        "Text 17,3 \"Yes\" MS Sans Serif/-11/#000000 clip 17,0,60,17\n");
    // With the caption on the left the mark goes to the right edge and starts at 60 - 13 = 47,
    // while the text starts at 0.
    chk->SetAlignment(taLeftJustify);
    std::string log = PaintLog(chk);
    EXPECT_NE(log.find("FillRect 47,2,60,15 #FFFFFF\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Text 0,3 \"Yes\""), std::string::npos) << log;
}

// ---------------------------------------------------------------------------
// TRadioButton

TEST_F(TStdCtrlsTest, RadioButtonsOfOneParentExcludeEachOther)
{
    auto* pnl = Put<testdoubles::TTestPanel>("pnl", 0, 0, 200, 100);
    auto* a = Put<TRadioButton>("a", 10, 10, 100, 17, pnl);
    auto* b = Put<TRadioButton>("b", 10, 30, 100, 17, pnl);
    auto* c = Put<TRadioButton>("c", 10, 50, 100, 17, pnl);
    // This button sits on the form itself and so belongs to another group than the three on the
    // panel. It is checked before "a", so that checking "a" would show whether it clears too much.
    auto* elsewhere = Put<TRadioButton>("elsewhere", 10, 120, 100, 17);
    a->OnClick = Note("a");
    b->OnClick = Note("b");
    c->OnClick = Note("c");
    elsewhere->SetChecked(true);
    a->SetChecked(true);
    // The tab stop goes with the checked button, so Tab enters a group once. It must move along
    // with every change of choice, as the check after the Down key shows.
    EXPECT_TRUE(a->TabStop());
    EXPECT_FALSE(b->TabStop());
    ShowForm();
    EXPECT_TRUE(a->Focused()) << "the checked button is the group's tab stop";
    Press(VK_DOWN);
    EXPECT_TRUE(b->Focused());
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(a->TabStop());
    ScriptedUser().Click(c);
    // The second click finds "c" already checked and fires nothing. "b" became unchecked on the
    // first click and is silent too, hence the single "c;".
    ScriptedUser().Click(c);
    EXPECT_TRUE(c->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_TRUE(elsewhere->Checked()) << "a button of another parent is left alone";
    EXPECT_EQ(Trace(), "b;c;") << "only becoming checked clicks";
}

// ---------------------------------------------------------------------------
// TListBox

TEST_F(TStdCtrlsTest, ListBoxSelectsByKeysAndClicks)
{
    auto* lst = Put<TListBox>("lst", 10, 10, 100, 80);
    lst->Items()->SetCommaText("Beta,alpha,Gamma,delta");
    // Sorting ignores letter case: by byte values "Beta" and "Gamma" would come before "alpha".
    // Later additions are sorted in as well, so an index noted before an Add may be out of date
    // after it.
    lst->SetSorted(true);
    EXPECT_EQ(lst->Items()->CommaText(), "alpha,Beta,delta,Gamma");
    lst->Items()->Add("charlie");
    EXPECT_EQ(lst->Items()->Strings(2), "charlie") << "a sorted list puts an item at its place";
    lst->OnClick = Note("click");
    ShowForm();
    lst->SetItemIndex(1);
    EXPECT_EQ(Trace(), "") << "the program's choice fires nothing";
    // From item 1, Down goes to 2 and End to 4, the last. The second End moves nothing and fires
    // nothing, and the typed "b" finds "Beta" at 1. That makes three clicks for four keys.
    Press(VK_DOWN);
    Press(VK_END);
    Press(VK_END);
    Type("b");
    EXPECT_EQ(lst->ItemIndex(), 1);
    EXPECT_EQ(Trace(), "click;click;click;");

    // Items are 13 pixels high (the font's 11 and 2), below a 2-pixel border.
    EXPECT_EQ(lst->ItemRect(0), Rect(2, 2, 98, 15));
    // Row 1 covers y 15 to 28. The five rows end at 2 + 5 x 13 = 67, so y 75 is below them: the
    // answer is -1 when an existing item is asked for, and otherwise the item count, 5.
    EXPECT_EQ(lst->ItemAtPos({20, 16}, true), 1);
    EXPECT_EQ(lst->ItemAtPos({20, 75}, true), -1);
    EXPECT_EQ(lst->ItemAtPos({20, 75}, false), 5);
    Trace().clear();
    // The click lands on row 2, y 28 to 41, which holds "charlie".
    ScriptedUser().Click(lst);
    EXPECT_EQ(lst->ItemIndex(), 2);
    EXPECT_EQ(Trace(), "click;");
    // Deleting item 0 moves "charlie" from 2 to 1, and the index must follow. The next Delete
    // removes "charlie" itself, after which nothing is selected; the choice does not pass to a
    // neighbour.
    lst->Items()->Delete(0);
    EXPECT_EQ(lst->ItemIndex(), 1) << "the selection follows its item";
    lst->Items()->Delete(1);
    EXPECT_EQ(lst->ItemIndex(), -1);
}

TEST_F(TStdCtrlsTest, ListBoxExtendedMultiSelect)
{
    auto* lst = Put<TListBox>("lst", 10, 10, 100, 80);
    lst->Items()->SetCommaText("a,b,c,d,e");
    lst->SetMultiSelect(true);
    ShowForm();
    // Writes the selection as one digit per item, so "01110" means items 1 to 3.
    auto selected = [lst] {
        std::string s;
        for (int i = 0; i < lst->Items()->Count(); ++i)
            s += lst->Selected(i) ? "1" : "0";
        return s;
    };
    // Sends the messages straight to the list, so that Shift and Ctrl can be given along with a
    // press on a chosen item. The release follows each press, and its keys no longer include the
    // mouse button.
    auto clickItem = [lst](int index, TShiftState shift) {
        TRect r = lst->ItemRect(index);
        lst->Perform(WM_LBUTTONDOWN, TWMMouse::MakeKeys(shift) | MK_LBUTTON, TWMMouse::MakePos(r.Left + 5, r.Top + 2));
        lst->Perform(WM_LBUTTONUP, TWMMouse::MakeKeys(shift), TWMMouse::MakePos(r.Left + 5, r.Top + 2));
    };
    // The plain click sets the anchor, Shift selects from there to item 3, and Ctrl then takes
    // item 2 out without touching the others. Item 2 remains the current one, so Down moves to
    // item 3.
    clickItem(1, {});
    clickItem(3, {ssShift});
    EXPECT_EQ(selected(), "01110");
    clickItem(2, {ssCtrl});
    EXPECT_EQ(selected(), "01010");
    EXPECT_EQ(lst->SelCount(), 2);
    Press(VK_DOWN);
    EXPECT_EQ(selected(), "00010") << "a plain key selects only the item it moves to";
    EXPECT_EQ(lst->ItemIndex(), 3);
    lst->SetExtendedSelect(false);
    clickItem(0, {});
    // Item 3 is still selected from the Down key, so this click switches it off. Item 0, switched
    // on by the click before, keeps its selection.
    clickItem(3, {});
    EXPECT_EQ(selected(), "10000") << "without extended selection each click toggles";
}

TEST_F(TStdCtrlsTest, OwnerDrawnListBoxMeasuresAndDrawsEachItem)
{
    auto* lst = Put<TListBox>("lst", 10, 10, 100, 60);
    lst->SetStyle(lbOwnerDrawVariable);
    lst->SetItemHeight(20);
    // The handler receives the ItemHeight of 20 as a proposal and replaces it with 10, 20, 30 and
    // 40 for items 0 to 3.
    lst->OnMeasureItem = MakeEvent<void(TWinControl*, int, int&)>([](TWinControl*, int index, int& height) {
        Trace() += "measure " + std::to_string(index) + " " + std::to_string(height) + ";";
        height = 10 + 10 * index;
    });
    lst->OnDrawItem = MakeEvent<void(TWinControl*, int, TRect, TOwnerDrawState)>(
        [](TWinControl*, int index, TRect r, TOwnerDrawState state) {
            Trace() += "draw " + std::to_string(index) + " " + std::to_string(r.Top) + "-" + std::to_string(r.Bottom)
                + (state.Contains(odSelected) ? " selected" : "") + (state.Contains(odFocused) ? " focused" : "") + ";";
        });
    // Items are measured as they are added, so style, height and handler have to be set before
    // this line.
    lst->Items()->Add("a");
    lst->Items()->Add("b");
    lst->Items()->Add("c");
    lst->Items()->Add("d");
    EXPECT_EQ(Trace(), "measure 0 20;measure 1 20;measure 2 20;measure 3 20;");
    ShowForm();
    lst->SetFocus();
    lst->SetItemIndex(1);
    // Drops what measuring and showing have noted, so that the trace holds this one painting.
    Trace().clear();
    // The 60-pixel box shows y 2 to 58 inside its border. The items start at 2, 12, 32 and 62, so
    // item 2 is still partly visible while item 3 starts below the edge and is not drawn.
    std::string log = PaintLog(lst);
    EXPECT_EQ(Trace(), "draw 0 2-12;draw 1 12-32 selected focused;draw 2 32-62;") << "only what is in view is drawn";
    // The items do not all fit: the scroll bar takes the right 16 pixels.
    EXPECT_NE(log.find("FocusRect 2,12,82,32"), std::string::npos) << log;
    EXPECT_EQ(lst->ItemAtPos({20, 40}, true), 2);
}

TEST_F(TStdCtrlsTest, ALongListBoxScrollsByItsBarAndTheWheelAndKeepsTheSelection)
{
    auto* lst = Put<TListBox>("lst", 10, 10, 100, 84); // 5 lines of 16
    lst->SetStyle(lbOwnerDrawFixed);
    lst->SetItemHeight(16);
    // Twelve items with five in view leave 12 - 5 = 7 as the highest top index, the limit the
    // steps below run into.
    for (int i = 0; i < 12; ++i)
        lst->Items()->Add(AnsiString(("item " + std::to_string(i)).c_str()));
    ShowForm();
    lst->SetFocus();
    lst->SetItemIndex(0);
    EXPECT_EQ(lst->ItemAtPos({90, 10}, true), -1) << "the bar is no item";
    // A click at a point of the list (the form's window gets it).
    auto click = [&](int x, int y) {
        // The list stands at 10, 10 on the form, so its own coordinates are shifted by that much.
        // Going through the form also tests that the press finds its way to the list.
        WindowInput::MouseDown(form, mbLeft, {}, 10 + x, 10 + y);
        WindowInput::MouseUp(form, mbLeft, {}, 10 + x, 10 + y);
    };
    struct TStep {
        const char* what;
        std::function<void()> act;
        int top;
    };
    // Each step starts from the top index the one before it left: 0 + 1 = 1, a page of 4 gives 5,
    // one back gives 4, a notch of 3 gives 7. The next notch is held at 7, and the last goes back
    // to 4. A page is one line less than the five in view, so one line stays visible for
    // reference.
    const TStep steps[] = {
        {"the down arrow: a line", [&] { click(90, 76); }, 1},
        {"the track under the box: a page", [&] { click(90, 60); }, 5},
        {"the up arrow: a line", [&] { click(90, 6); }, 4},
        {"a wheel notch towards the user: three lines", [&] { WindowInput::MouseWheel(form, -WHEEL_DELTA, {}, {40, 40}); }, 7},
        {"the list stops with its last page full", [&] { WindowInput::MouseWheel(form, -WHEEL_DELTA, {}, {40, 40}); }, 7},
        {"a wheel notch away from the user", [&] { WindowInput::MouseWheel(form, WHEEL_DELTA, {}, {40, 40}); }, 4},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(lst->TopIndex(), step.top);
    }
    EXPECT_EQ(lst->ItemIndex(), 0) << "scrolling is no choice";
    EXPECT_NE(PaintLog(lst).find("FillRect 82,2,98,82"), std::string::npos) << "the track";
}

// ---------------------------------------------------------------------------
// TComboBox

class TComboTest : public TStdCtrlsTest {
protected:
    // The handlers are attached after the box is filled. The texts start with different digits, so
    // a test can choose an item by typing one character.
    TComboBox* MakeCombo(TComboBoxStyle style)
    {
        auto* cbo = Put<TComboBox>("cbo", 10, 10, 120, 21);
        cbo->SetStyle(style);
        cbo->Items()->SetCommaText(GB("\"0:免检\",\"1:抽检\",\"2:全检\"").str());
        cbo->OnClick = Note("click");
        cbo->OnSelect = Note("select");
        cbo->OnChange = Note("change");
        cbo->OnDropDown = Note("dropdown");
        cbo->OnCloseUp = Note("closeup");
        return cbo;
    }
};

TEST_F(TComboTest, KeyboardChoiceFiresClickSelectAndChange)
{
    auto* cbo = MakeCombo(csDropDownList);
    ShowForm();
    cbo->SetItemIndex(0);
    // In a list without an edit field the text can only be an item's, so setting it chooses the
    // item that matches. A text found in no item clears the choice, and the text with it.
    cbo->SetText(GB("2:全检"));
    EXPECT_EQ(cbo->ItemIndex(), 2);
    cbo->SetText("none");
    EXPECT_EQ(cbo->ItemIndex(), -1);
    EXPECT_EQ(cbo->Text(), "");
    EXPECT_EQ(Trace(), "") << "the program's choices fire nothing";
    // From no choice, Down goes to 0 and then 1, Up goes back to 0, the second Up has nowhere to
    // go, and "2" jumps to the last item. Four changes give four groups of three events.
    Press(VK_DOWN);
    EXPECT_EQ(cbo->ItemIndex(), 0);
    Press(VK_DOWN);
    Press(VK_UP);
    Press(VK_UP);
    Type("2");
    EXPECT_EQ(cbo->Text(), GB("2:全检"));
    EXPECT_EQ(Trace(), "click;select;change;click;select;change;click;select;change;click;select;change;")
        << "Up on the first item changes nothing";
}

TEST_F(TComboTest, DroppingDownAndChoosingFromTheList)
{
    auto* cbo = MakeCombo(csDropDownList);
    // Gives Tab another control to go to, which the last step needs.
    Put<TEdit>("next", 10, 50, 100, 21);
    ShowForm();
    Press(VK_F4);
    EXPECT_TRUE(cbo->DroppedDown());
    Press(VK_DOWN);
    Press(VK_RETURN);
    EXPECT_FALSE(cbo->DroppedDown());
    Press(VK_DOWN, {ssAlt});
    // The order differs from the keyboard's. A key changes the choice while the list is still
    // down, so "closeup;" comes last; choosing from the list closes it first and then reports the
    // choice.
    cbo->SelectFromList(2);
    EXPECT_EQ(cbo->ItemIndex(), 2);
    EXPECT_EQ(Trace(), "dropdown;click;select;change;closeup;dropdown;closeup;click;select;change;");
    Trace().clear();
    ScriptedUser().Click(cbo);
    EXPECT_TRUE(cbo->DroppedDown());
    Press(VK_TAB);
    EXPECT_FALSE(cbo->DroppedDown()) << "Escape and Enter close the list; leaving closes it too";
    EXPECT_EQ(Trace(), "dropdown;closeup;");
}

TEST_F(TComboTest, ADroppedListTakesEscapeAndEnterBeforeTheFormAndItsButtons)
{
    // The form previews keys and has default and cancel buttons; while the
    // list is down its closing keys are the list's alone, their characters
    // too. With the list up they serve the form again.
    auto* cbo = MakeCombo(csDropDownList);
    // One button serves as both default and cancel, so whichever of the two keys slips past the
    // list shows up as "button;".
    auto* ok = Put<TButton>("ok", 10, 50, 75, 25);
    ok->SetDefault(true);
    ok->SetCancel(true);
    ok->OnClick = Note("button");
    form->SetKeyPreview(true);
    form->OnKeyDown = MakeEvent<void(TObject*, WORD&, TShiftState)>([](TObject*, WORD&, TShiftState) {
        Trace() += "form key;";
    });
    form->OnKeyPress = MakeEvent<void(TObject*, char&)>([](TObject*, char&) { Trace() += "form char;"; });
    ShowForm();
    cbo->SetFocus();
    for (WORD key : {VK_ESCAPE, VK_RETURN}) {
        SCOPED_TRACE(key);
        Press(VK_F4);
        // Drops what F4 left, the form's preview of it and "dropdown;", so the closing key is
        // judged alone.
        Trace().clear();
        Press(key);
        EXPECT_FALSE(cbo->DroppedDown());
        EXPECT_EQ(Trace(), "closeup;");
        Trace().clear();
        // With the list closed, the same key goes to the button before it becomes a key event, so
        // even the previewing form notes nothing.
        Press(key);
        EXPECT_EQ(Trace(), "button;");
    }
}

TEST_F(TComboTest, APressInTheEditFieldPutsTheCaretThere)
{
    auto* cbo = MakeCombo(csDropDown);
    ShowForm();
    cbo->SetFocus();
    cbo->SetText("abcd");
    // The caret starts at the end, so the first press has to move it to 0 and the second back to
    // 4. The four characters take 24 pixels, and 90 is well beyond them.
    cbo->SetSelStart(4);
    // Left of the first character, then past the last.
    for (auto [x, caret] : {std::pair{cbo->Left() + 3, 0}, std::pair{cbo->Left() + 90, 4}}) {
        SCOPED_TRACE(x);
        WindowInput::MouseDown(form, mbLeft, {}, x, cbo->Top() + 10);
        WindowInput::MouseUp(form, mbLeft, {}, x, cbo->Top() + 10);
        EXPECT_EQ(cbo->SelStart(), caret);
    }
    WindowInput::MouseDown(form, mbLeft, {}, cbo->Left() + 3, cbo->Top() + 10);
    WindowInput::MouseUp(form, mbLeft, {}, cbo->Left() + 3, cbo->Top() + 10);
    Type("x");
    EXPECT_EQ(cbo->Text(), "xabcd") << "typing goes on from the caret";
}

TEST_F(TComboTest, ALongDroppedListScrollsByItsBarAndTheWheelAndKeepsTheChoice)
{
    auto* cbo = MakeCombo(csDropDownList);
    for (int i = 3; i < 20; ++i)
        cbo->Items()->Add(AnsiString(("item " + std::to_string(i)).c_str()));
    ShowForm();
    cbo->SetItemIndex(0);
    // The scrolling below works on the open list. The box has 3 + 17 = 20 items by now.
    Press(VK_F4);
    const TSize size = cbo->DroppedListSize();
    // The list has a border of one pixel above and below, and the rest is divided among the lines
    // shown.
    const int line = (size.cy - 2) / cbo->DropDownCount();
    // The item just under the border is the first one in view, which serves as the list's top
    // index.
    auto top = [&] { return cbo->DroppedListItemAt(2); };
    auto bar = [&](int y) { return cbo->DroppedListBarPress(size.cx - 6, y); };
    EXPECT_FALSE(cbo->DroppedListBarPress(20, 5)) << "a press on an item is no press on the bar";
    struct TStep {
        const char* what;
        std::function<void()> act;
        int top;
    };
    // With 20 items and 8 in view the highest top index is 12. The steps follow on from each
    // other: 1, a page of 7 to 8, back to 7, a notch to 10, held at 12, and a notch back to 9.
    const TStep steps[] = {
        {"the down arrow: a line", [&] { EXPECT_TRUE(bar(size.cy - 5)); }, 1},
        {"the track under the box: a page", [&] { EXPECT_TRUE(bar(size.cy - 20)); }, 8},
        {"the up arrow: a line", [&] { EXPECT_TRUE(bar(4)); }, 7},
        {"a wheel notch towards the user: three lines",
            [&] { WindowInput::MouseWheel(form, -WHEEL_DELTA, {}, {20, 40}); }, 10},
        {"the list stops at its end", [&] { cbo->ScrollDroppedList(50); }, 12},
        {"a wheel notch away from the user", [&] { WindowInput::MouseWheel(form, WHEEL_DELTA, {}, {20, 40}); }, 9},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(top(), step.top);
    }
    EXPECT_EQ(cbo->DroppedListItemAt(2 + line), 10);
    EXPECT_TRUE(cbo->DroppedDown());
    EXPECT_EQ(cbo->ItemIndex(), 0) << "scrolling is no choice";
    EXPECT_EQ(Trace(), "dropdown;");
    // The list paints its bar at its right, the items beside it.
    auto* canvas = New<TCanvas>();
    // PaintLog paints the box itself. The dropped list is painted by PaintList, so it needs a
    // canvas of its own, the size of the list.
    auto backend = std::make_unique<TRecordingCanvasBackend>(size);
    TRecordingCanvasBackend* log = backend.get();
    canvas->SetBackend(std::move(backend));
    cbo->PaintList(canvas);
    // The bar lies inside the list's one-pixel border. Its width comes from the system metrics and
    // not from a fixed number.
    const int barLeft = size.cx - 1 - GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_NE(log->Log().find("FillRect " + std::to_string(barLeft) + ",1,"), std::string::npos) << log->Log();
    canvas->Free();
    Press(VK_ESCAPE);
    // All items fitting, the list has no bar.
    cbo->SetDropDownCount(20);
    // At the same distance from the right edge as before, a press is now on an item, since 20
    // lines show all 20 items.
    Press(VK_F4);
    EXPECT_FALSE(cbo->DroppedListBarPress(cbo->DroppedListSize().cx - 6, 5));
}

TEST_F(TComboTest, TheDroppedListTakesTheLeastWidthItIsGivenButNeverLessThanTheBox)
{
    auto* cbo = MakeCombo(csDropDownList);
    ShowForm();
    EXPECT_EQ(cbo->Perform(CB_GETDROPPEDWIDTH), 120) << "by default as wide as the box";
    EXPECT_EQ(cbo->Perform(CB_SETDROPPEDWIDTH, 300), 300);
    EXPECT_EQ(cbo->Perform(CB_GETDROPPEDWIDTH), 300);
    // The messages report a number; opening the list shows that its window really takes that
    // width.
    Press(VK_F4);
    EXPECT_EQ(cbo->DroppedListSize().cx, 300) << "the list's window";
    // The message answers the width now in force and not the one asked for: 50 is raised to the
    // box's 120.
    EXPECT_EQ(cbo->Perform(CB_SETDROPPEDWIDTH, 50), 120) << "never narrower than the box";
    cbo->SetStyle(csSimple);
    EXPECT_EQ(cbo->Perform(CB_SETDROPPEDWIDTH, 300), CB_ERR) << "a simple box has no dropped list";
}

TEST_F(TComboTest, TypingInTheEditFieldFiresChange)
{
    auto* cbo = MakeCombo(csDropDown);
    ShowForm();
    cbo->SetText("1:");
    EXPECT_EQ(Trace(), "");
    cbo->SetSelStart(2);
    // Four bytes are typed, but they make two characters, and so two changes. The caret was put at
    // the end first, so they complete "1:" to the text of item 1.
    Type(GB("抽检"));
    EXPECT_EQ(cbo->Text(), GB("1:抽检"));
    EXPECT_EQ(cbo->ItemIndex(), 1) << "the text of an item selects it";
    EXPECT_EQ(Trace(), "change;change;");
    Trace().clear();
    Press(VK_DOWN);
    EXPECT_EQ(cbo->Text(), GB("2:全检"));
    EXPECT_EQ(cbo->SelLength(), cbo->Text().Length());
    EXPECT_EQ(Trace(), "click;select;change;");
    // Down left the whole text selected. The selected bytes count as free room, so "x" fits within
    // a limit of 1 by replacing them, and "y" is refused.
    cbo->SetMaxLength(1);
    Type("xy");
    EXPECT_EQ(cbo->Text(), "x") << "typing replaced the selected text";
}

TEST_F(TComboTest, OwnerDrawnComboMeasuresOnInsertAndDrawsTheEditFieldAndTheList)
{
    auto* cbo = Put<TComboBox>("cbo", 10, 10, 120, 21);
    cbo->SetStyle(csOwnerDrawVariable);
    cbo->OnMeasureItem = MakeEvent<void(TWinControl*, int, int&)>([](TWinControl*, int index, int& height) {
        Trace() += "measure " + std::to_string(index) + ";";
        height = 15;
    });
    // The handler writes to this local by reference, so it must not run after the test's body has
    // ended. It notes which canvas the box offers while an item is drawn.
    TCanvas* drawnOn = nullptr;
    cbo->OnDrawItem = MakeEvent<void(TWinControl*, int, TRect, TOwnerDrawState)>(
        [&drawnOn, cbo](TWinControl*, int index, TRect r, TOwnerDrawState state) {
            drawnOn = cbo->Canvas();
            Trace() += "draw " + std::to_string(index) + (state.Contains(odComboBoxEdit) ? " edit" : "") + " "
                + std::to_string(r.Top) + "-" + std::to_string(r.Bottom) + (state.Contains(odSelected) ? " selected" : "")
                + ";";
        });
    cbo->Items()->Add("a");
    cbo->Items()->Add("b");
    EXPECT_EQ(Trace(), "measure 0;measure 1;");
    cbo->SetItemIndex(1);
    ShowForm();
    cbo->SetFocus();
    Trace().clear();
    // The log is not used; painting serves to run the draw handler. The edit field lies inside a
    // 2-pixel frame, hence 2-19 in a box 21 high.
    PaintLog(cbo);
    EXPECT_EQ(Trace(), "draw 1 edit 2-19 selected;");
    Trace().clear();
    cbo->SetDroppedDown(true);
    auto* canvas = New<TCanvas>();
    // The two items of 15 pixels fit below the list's one-pixel border, at 1-16 and 16-31.
    canvas->SetBackend(std::make_unique<TRecordingCanvasBackend>(TSize{120, 40}));
    cbo->PaintList(canvas);
    // The handler draws through the box's Canvas, so PaintList must put the list's canvas there
    // for the time it paints. Otherwise the items would land on the box.
    EXPECT_EQ(drawnOn, canvas) << "an item of the list draws on the list's canvas";
    canvas->Free();
    EXPECT_EQ(Trace(), "draw 0 1-16;draw 1 16-31 selected;");
    // With no item chosen there is no index to hand to the handler, so the box must fill the field
    // itself.
    cbo->SetItemIndex(-1);
    cbo->SetDroppedDown(false);
    Trace().clear();
    std::string log = PaintLog(cbo);
    EXPECT_EQ(Trace(), "") << "no item: the edit field is only filled";
    EXPECT_NE(log.find("FillRect 2,2,"), std::string::npos);
}

TEST_F(TComboTest, PublishedStyleAndItemsAreReachableByName)
{
    auto* cbo = MakeCombo(csDropDown);
    const TPropInfo* style = cbo->ClassType()->FindProperty("Style");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->PropType->Name, "TComboBoxStyle");
    // Writes through the property's setter by its ordinal value, the way a form's stored
    // properties are set, and the box answers with the new style.
    style->SetOrd(cbo, csOwnerDrawFixed);
    EXPECT_EQ(cbo->Style(), csOwnerDrawFixed);
    // Written in lower case on purpose: property names are found whatever their letter case.
    const TPropInfo* items = cbo->ClassType()->FindProperty("items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetObj(cbo), static_cast<TObject*>(cbo->Items()));
    EXPECT_NE(TListBox::StaticClass()->FindProperty("Style"), nullptr);
    // List and combo box both publish a "Style", each with an enum type of its own, so the lookup
    // must go by class and not by name alone.
    EXPECT_EQ(TListBox::StaticClass()->FindProperty("Style")->PropType->Name, "TListBoxStyle");
    EXPECT_NE(TMemo::StaticClass()->FindProperty("Lines"), nullptr);
}

} // namespace
