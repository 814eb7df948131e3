/*
 * Attaches a page button to its action and spoken name, then runs the describe hook when one is
 * set.
 */
#include "widgets/PageCommand.h"

#include "widgets/TsuiImageButton.h"

void bindPictureButton(TsuiImageButton &button, const PageCommand &command)
{
    button.setAction(command.action);
    button.setAccessibleName(command.spokenName);
    if (command.describe)
        command.describe(button);
}
