"""What a screen reader gets from the real program over AT-SPI, page by page.

Run under an X server and a session bus of its own:
    xvfb-run -a dbus-run-session --config-file=tests/data/a11y-session-bus.conf -- /usr/bin/python3 atspi-check.py build/Kestrane/kestrane
The main window must be a frame named by its title; on every page, every focusable object must have a
name, and every push button a Press action. The pages are reached by pressing the page buttons through
AT-SPI, as a screen reader user would; the page button of the current page is checked, the others not.
No picture shows up as an image: a label picture is a label that labels its field, the hint strip is
the words it shows. The drive lists are named by their labels and hold the drive as their text; the
progress words are a status line, the progress bar is named. A Press on a button that opens a modal
window returns at once and the window opens after it; the About window names the program once.
Exits 77 (skipped) where pyatspi or the accessibility bus is missing.
"""

import os
import subprocess
import sys
import tempfile
import time

SKIP = 77
TITLE = "Varnholt Kestrane"
# Each page, the page button that opens it and a control (role, name) only that page shows.
PAGES = [
    ("CDTOISO", "CD to ISO", ("push button", "Choose the output ISO file")),
    ("FILETOISO", "Data to ISO", ("push button", "Add File")),
    ("BURNISO", "Burn ISO page", ("push button", "Choose the ISO file")),
]

# The hint strip's words on each page, after the page button was pressed.
HINTS = {
    "CDTOISO": "Select the CD/DVD drive holding the disc, name the image file, then click Make ISO.",
    "FILETOISO": "Create a new ISO image from the files and folders on your computer.",
    "BURNISO": "Select the recorder and the ISO image file, then click Burn ISO.",
}

try:
    import pyatspi
except ImportError:
    print("pyatspi is missing: skipped")
    sys.exit(SKIP)


def find_application(program, deadline):
    while time.monotonic() < deadline and program.poll() is None:
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name and "kestrane" in app.name.lower():
                    for window in app:
                        if window is not None and window.getRoleName() == "frame":
                            return app
        except Exception:  # the registry comes up with the first client; ask again
            pass
        time.sleep(0.2)
    return None


def showing(node):
    """The objects on screen below `node`, the rows of lists and trees left to their list."""
    for child in node:
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        yield child
        if child.getRoleName() not in ("table", "tree table", "list", "tree"):
            yield from showing(child)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def faults_of(frame):
    faults = []
    for node in showing(frame):
        role = node.getRoleName()
        if node.getState().contains(pyatspi.STATE_FOCUSABLE) and not node.name.strip():
            faults.append(f"a focusable {role} without a name")
        if role == "push button" and "Press" not in actions(node):
            faults.append(f"push button {node.name!r} cannot be pressed: {actions(node)}")
        if role == "image":
            faults.append(f"an image {node.name!r}: a picture of words is read as the words")
    return faults


def labelled_by(node):
    """The objects that `node` says label it."""
    found = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            found += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return found


def labels_for(node):
    found = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            found += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return found


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def page_faults(frame, page):
    """What the burn page and the CD page show of their fields, labels and progress."""
    faults = []
    fields = {"BURNISO": ("Recorder", "D:Kestrane Virtual Recorder"),
              "CDTOISO": ("Source CD/DVD-ROM", "D:Kestrane Virtual Recorder")}
    if page in fields:
        name, value = fields[page]
        combo = named(frame, "combo box", name)
        if combo is None:
            faults.append(f"no combo box named {name!r}")
        else:
            # The value is the list's text, in the combo box or in its text field.
            texts = [text_of(combo)] + [text_of(child) for child in combo if child is not None]
            if value not in texts:
                faults.append(f"combo box {name!r} does not hold {value!r}: {texts}")
            label = named(frame, "label", name)
            if label is None or all(target.name != name for target in labels_for(label)):
                faults.append(f"no label {name!r} labelling its field")
    if page == "BURNISO":
        if named(frame, "progress bar", "Burn progress") is None:
            faults.append("no progress bar named 'Burn progress'")
        if not any(node.getRoleName() == "status bar" for node in showing(frame)):
            faults.append("the progress words are no status line")
    hint = HINTS[page]
    if named(frame, "label", hint) is None:
        faults.append(f"the hint strip does not read {hint!r}")
    return faults


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def dialogs(app):
    return [w for w in app if w is not None and w.getRoleName() == "dialog"
            and w.getState().contains(pyatspi.STATE_SHOWING)]


def press_opening_a_window(app, frame, button, deadline):
    """Presses `button`; the press must return before the modal window it opens, which is then closed.
    Returns the faults and the window's objects as they were read."""
    node = wait_for(frame, "push button", button, deadline)
    if node is None:
        return [f"no push button {button!r}"], None
    before = len(dialogs(app))
    started = time.monotonic()
    try:
        node.queryAction().doAction(actions(node).index("Press"))
    except Exception as error:  # the call timed out: the press waited for the window it opened
        return [f"the Press on {button!r} did not return: {error}"], None
    took = time.monotonic() - started
    faults = []
    if took > 2:
        faults.append(f"the Press on {button!r} took {took:.1f} s: it waited for the window")
    window = None
    while time.monotonic() < deadline and window is None:
        shown = dialogs(app)
        if len(shown) > before:
            window = shown[-1]
        else:
            time.sleep(0.1)
    if window is None:
        return faults + [f"the Press on {button!r} opened no window"], None
    names = [n.name for n in showing(window)]
    closer = None
    for candidate in ("Cancel", "&Cancel", "Close", "OK"):
        closer = named(window, "push button", candidate)
        if closer is not None:
            break
    if closer is None:
        faults.append(f"the window {window.name!r} has no Cancel, Close or OK button")
    else:
        closer.queryAction().doAction(actions(closer).index("Press"))
    while time.monotonic() < deadline and len(dialogs(app)) > before:
        time.sleep(0.1)
    return faults, names


def named(frame, role, name):
    for node in showing(frame):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def wait_for(frame, role, name, deadline):
    while time.monotonic() < deadline:
        node = named(frame, role, name)
        if node is not None:
            return node
        time.sleep(0.1)
    return None


def main():
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} PROGRAM", file=sys.stderr)
        return 2
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("no session bus: skipped")
        return SKIP
    bus = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                          "org.a11y.Bus.GetAddress"], capture_output=True)
    if bus.returncode != 0:
        print("no accessibility bus (at-spi2-core): skipped")
        return SKIP
    # The registry comes up with its first client. Started while it was coming up, the program now and
    # then could not connect to the X server ("could not connect to display"): it starts once the
    # registry answers.
    registry_deadline = time.monotonic() + 30
    while True:
        try:
            pyatspi.Registry.getDesktop(0).childCount
            break
        except Exception:
            if time.monotonic() > registry_deadline:
                print("the accessibility registry never answered")
                return 1
            time.sleep(0.1)
    with tempfile.TemporaryDirectory() as home:
        # One recorder, so that the drive lists hold a drive.
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", KESTRANE_NO_STICKS="1",
                   KESTRANE_VIRTUAL_DRIVES=os.path.join(home, "disc.iso=700M"))
        program = subprocess.Popen([sys.argv[1], "-nosplash"], env=env)
        try:
            return check(program, time.monotonic() + 60)
        finally:
            program.terminate()
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                program.kill()


def check(program, deadline):
    app = find_application(program, deadline)
    if app is None:
        print(f"the program never showed up on the accessibility bus (exit status {program.poll()})")
        return 1
    frames = [w for w in app if w is not None and w.getRoleName() == "frame"]
    failures = []
    if [f.name for f in frames] != [TITLE]:
        failures.append(f"main window frames: {[f.name for f in frames]}, expected [{TITLE!r}]")
    frame = frames[0]
    page_buttons = [button for _, button, _ in PAGES]
    for page, button, mark in PAGES:
        deadline = time.monotonic() + 20
        opener = wait_for(frame, "push button", button, deadline)
        if opener is None:
            failures.append(f"{page}: no push button {button!r}")
            continue
        opener.queryAction().doAction(actions(opener).index("Press"))
        if wait_for(frame, *mark, deadline) is None:
            failures.append(f"{page}: pressing {button!r} did not show {mark!r}")
            continue
        # The drive list is filled once the drive has answered.
        time.sleep(1)
        failures += [f"{page}: {fault}" for fault in faults_of(frame)]
        failures += [f"{page}: {fault}" for fault in page_faults(frame, page)]
        for other in page_buttons:
            node = named(frame, "push button", other)
            if node is not None and checked(node) != (other == button):
                failures.append(f"{page}: page button {other!r} checked: {checked(node)}")
    # Buttons that open a modal window, each on its page.
    for page_button, button in (("Burn ISO page", "Erase"), ("Data to ISO", "Add File"),
                                ("Data to ISO", "Make ISO"), ("Data to ISO", "About")):
        step_deadline = time.monotonic() + 30
        opener = wait_for(frame, "push button", page_button, step_deadline)
        if opener is None:
            failures.append(f"no push button {page_button!r} before pressing {button!r}")
            break
        opener.queryAction().doAction(actions(opener).index("Press"))
        time.sleep(0.3)
        faults, names = press_opening_a_window(app, frame, button, step_deadline)
        failures += faults
        if faults:
            break  # a window left open holds every press after it
        if button == "About" and names is not None and names.count("Kestrane") != 1:
            failures.append(f"the About window names the program {names.count('Kestrane')} times")
    for failure in failures:
        print(failure)
    print(f"{len(PAGES)} pages looked at over AT-SPI, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
