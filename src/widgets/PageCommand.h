#pragma once

#include <QString>

#include <functional>

class QAction;
class TsuiImageButton;

// What the main window binds a page's picture button to: the action the button runs and follows, its
// name as a screen reader says it (the picture carries no text it can read), and the hook through
// which the description strip describes it (none: nothing describes it).
struct PageCommand
{
    QAction *action = nullptr;
    QString spokenName;
    std::function<void(TsuiImageButton &)> describe;
};

// Binds `button` to `command`.
void bindPictureButton(TsuiImageButton &button, const PageCommand &command);
