#include "framework/EmptyDocument.h"

void TfrmEmptyDocument::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmEmptyDocument");
    SetClientWidth(640);
    SetClientHeight(400);
    DataModule = DataModuleClass().Create(this);
}
