#pragma once
// Small helpers that several control units share (a panel, a list view
// column and a status panel all align their text the same way).

#include "platform/rtl/Classes.h"

// The DrawText horizontal format of an alignment.
unsigned AlignmentFormat(TAlignment alignment);

// Points field at value and has watcher told when value is freed (its
// Notification then clears the field); the old value is no longer watched.
template<typename T>
void SetWatched(TComponent* watcher, T*& field, T* value)
{
    if (field == value)
        return;
    if (field)
        field->RemoveFreeNotification(watcher);
    field = value;
    if (value)
        value->FreeNotification(watcher);
}
