#pragma once
// TfrmEmptyDocument: a program form with nothing on it yet, over the root
// data module. It stands in for the inspection form as the module's main
// form until that form exists, so the module opens, connects, shows and
// closes a real document form through its whole life.

#include "framework/RadicalCF.h"

class TfrmEmptyDocument : public TfrmRadical {
    KW_CLASS(TfrmEmptyDocument, TfrmRadical)
public:
    // Makes the data module first, so Initialize finds it.
    void Create(TComponent* owner) override;
};
