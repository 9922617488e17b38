#pragma once
// Private to the tests of the stock controls: a fixture with one form (no
// frame, 300 x 200) to put controls on, freed after each test.

#include "platform/ui/core/UiTesting_test.h"

namespace testdoubles {

class TStockFormTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        form = New<TForm>(nullptr);
        form->SetName("frm");
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        UiTest::TearDown();
    }

    TForm* form = nullptr;
};

} // namespace testdoubles
