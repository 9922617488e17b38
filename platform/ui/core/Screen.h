#pragma once
// The screen: every form, the shown ones in their stacking order, the active
// one, the cursor and the system fonts. One global, Screen, lives as long as
// the process.
//
//   for (TCustomForm* f : Screen->ZOrder()) ...
//   Screen->SetCursor(crHourGlass);

#include "platform/ui/core/Controls.h"

#include <vector>

class TCustomForm;

// What is on the screen: the forms, the active one, the cursor and the
// system fonts.
class TScreen : public TComponent {
    KW_CLASS(TScreen, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    int FormCount() const { return static_cast<int>(m_forms.size()); }
    TCustomForm* Forms(int index) const;
    // The active form and its focused control (nullptr when none).
    TCustomForm* ActiveForm() const { return m_activeForm; }
    TCustomForm* ActiveCustomForm() const { return m_activeForm; }
    TWinControl* ActiveControl() const;
    // Shown forms from the bottom up.
    const std::vector<TCustomForm*>& ZOrder() const { return m_zorder; }

    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);
    TFont* IconFont() const { return m_iconFont; }
    TFont* HintFont() const { return m_hintFont; }
    TFont* MenuFont() const { return m_menuFont; }
    int Width() const;
    int Height() const;
    int PixelsPerInch() const { return ScreenPixelsPerInch; }

private:
    friend class TCustomForm;
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void SetActiveForm(TCustomForm* form);
    void Shown(TCustomForm* form);
    void Hidden(TCustomForm* form);
    // The shown, enabled form that should take over when `leaving` goes.
    TCustomForm* NextActiveForm(TCustomForm* leaving) const;

    std::vector<TCustomForm*> m_forms;
    std::vector<TCustomForm*> m_zorder;
    TCustomForm* m_activeForm = nullptr;
    TCursor m_cursor = crDefault;
    TFont* m_iconFont = nullptr;
    TFont* m_hintFont = nullptr;
    TFont* m_menuFont = nullptr;
};

extern TScreen* Screen;
