#pragma once
// The pictures of the document forms' tool bar and menus, drawn in code so
// no image files travel with the library: 18x18 images on clFuchsia (left
// out when drawn), by the numbers the forms' buttons use.
//
//   AddToolBarImages(ImageList1);                  // images 0..18
//   AddToolBarImage(ImageList1, tiCalculator);     // appended after them

#include "platform/ui/core/Forward.h"

enum TToolBarImage {
    tiAdd, tiQuery, tiEdit, tiDelete, tiPrint, tiFirst, tiPrior, tiNext, tiLast, tiRefresh,
    tiSave, tiCancel, tiConfirm, tiUnConfirm, tiInvalid, tiFlow, tiAttach, tiAttached, tiSignOff,
    tiCalculator, tiColourFilter, tiCopyDocument, tiMeasure
};

// Adds the images 0 (add) to 18 (sign-off) in their order.
void AddToolBarImages(TCustomImageList* images);
// Adds one image at the end of the list; returns its index.
int AddToolBarImage(TCustomImageList* images, TToolBarImage image);
