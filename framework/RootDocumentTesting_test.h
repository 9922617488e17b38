#pragma once
// TfrmRootDocument: the root document form with nothing on it but its data
// module, for the tests of what every program form does (starting,
// connecting, showing, closing, its language packages).

#include "framework/RadicalCF.h"

class TfrmRootDocument : public TfrmRadical {
    KW_CLASS(TfrmRootDocument, TfrmRadical)
public:
    // Makes the data module first, so Initialize finds it.
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetName("frmRootDocument");
        SetClientWidth(640);
        SetClientHeight(400);
        DataModule = DataModuleClass().Create(this);
    }
};
