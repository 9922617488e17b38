#pragma once
// Private to the list and tree views: the edit they put over a caption
// while the user renames it in place.

#include "platform/ui/stdctrls/StdCtrls.h"

#include <functional>

namespace detail {

// Enter or leaving the edit ends it with the text, Escape without; Done is
// told once per edit (Begin starts the next one).
class TLabelEditor : public TCustomEdit {
    KW_CLASS(TLabelEditor, TCustomEdit)
public:
    void Create(TComponent* owner) override;

    // The editor of a view: owned by it and shown on it.
    static TLabelEditor* Make(TWinControl* view, std::function<void(bool accept)> done);
    // Shows the edit over rect with the text selected and focuses it.
    void Begin(const TRect& rect, const AnsiString& text);
    // Hides the edit with the focus back on the view; answers the text.
    AnsiString Close();
    bool Editing() const { return m_editing; }

    std::function<void(bool accept)> Done;

protected:
    unsigned DialogCode() override { return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS; }
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;

private:
    void Finish(bool accept);
    bool m_editing = false;
};

} // namespace detail
