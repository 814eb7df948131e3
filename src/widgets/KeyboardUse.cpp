/*
 * Tracks, for each top-level window, whether its last press came from the keyboard or a mouse
 * button, keeping the answer as a dynamic property on that window: an application-wide event
 * filter sets it, and inUse reads it back.
 */
#include "widgets/KeyboardUse.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {

const char *const InUse = "kestraneKeyboardInUse";

class PressWatcher final : public QObject
{
public:
    using QObject::QObject;

protected:
    // A key press sets the window's mark true, and a mouse press or double click sets it false;
    // the base filter's answer is returned, so no event is swallowed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
             type == QEvent::MouseButtonDblClick) &&
            watched->isWidgetType()) {
            if (QWidget *window = static_cast<QWidget *>(watched)->window())
                window->setProperty(InUse, type == QEvent::KeyPress);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void KeyboardUse::follow()
{
    // One filter serves the whole run; with no application object yet, nothing is installed and a
    // later call can still install it.
    static PressWatcher *watcher = nullptr;
    if (watcher || !qApp)
        return;
    watcher = new PressWatcher(qApp);
    qApp->installEventFilter(watcher);
}

bool KeyboardUse::inUse(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    // A window with no press yet has no property, which reads as false.
    return window && window->property(InUse).toBool();
}
