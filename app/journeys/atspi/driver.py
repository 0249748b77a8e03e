#!/usr/bin/env python3
"""Reads and drives the running program through the accessibility bus, as a screen reader does.

One command a run, its answer on stdout, one line an object:
  tree                       every object of the program: depth, role, name, states, actions, description, heading
                             level and, for a text field, "=" and its text as the bus reads it, else "none" where it
                             gives no text (tab-separated)
  press ROLE NAME            the first object of the role and name takes its first action (NAME* a prefix)
  action ROLE NAME ACTION    the same, by the action's name
  extents ROLE NAME          the object's rectangle in its window: x y width height
  value ROLE NAME [NUMBER]   the object's value, set to NUMBER first when given: minimum maximum current
  text ROLE NAME [TEXT]      the object's text, through its editable text set to TEXT first when given
  focus COUNT SECONDS        prints "listening", then role, name and place in set (tab-separated) of each object
                             of the program that gains the focus, until COUNT have or the seconds pass
The program is the application of the bus named after it (the journey's bus holds no other).
Exit status 2: no such object."""

import sys
import time

import pyatspi
from gi.repository import GLib


def application():
    for _ in range(200):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and "tarvel" in (app.name or "").lower():
                    return app
            except GLib.GError:
                pass
        time.sleep(0.05)
    sys.exit("the program is not on the accessibility bus")


def walk(node, depth=0):
    yield node, depth
    try:
        count = node.childCount
    except GLib.GError:
        return
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except GLib.GError:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


TEXT_ROLES = ("text", "password text", "entry")


def text_of(node):
    """A text field's text, which a screen reader reads as its value."""
    if node.getRoleName() not in TEXT_ROLES:
        return ""
    try:
        text = node.queryText()
        return "=" + text.getText(0, text.characterCount).replace("\t", " ")
    except (NotImplementedError, GLib.GError):
        return "none"


def describe(node, depth):
    states = node.getState().getStates()
    names = sorted(pyatspi.stateToString(s) for s in states)
    actions = []
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        attributes = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
    except GLib.GError:
        attributes = {}
    fields = [str(depth), node.getRoleName(), node.name or "", ",".join(names), ",".join(actions),
              (node.description or "").replace("\t", " ").replace("\n", " "), attributes.get("level", ""),
              text_of(node)]
    return "\t".join(field.replace("\n", " ") for field in fields)


def find(role, name):
    """The front-most such object that takes input: a sheet's comes after the window's it covers."""
    def named(node):
        # A name ending in "*" is a prefix (a row whose time varies with the zone).
        return node.name == name or (name.endswith("*") and (node.name or "").startswith(name[:-1]))

    found = [node for node, _ in walk(application()) if node.getRoleName() == role and named(node)]
    sensitive = [node for node in found if node.getState().contains(pyatspi.STATE_SENSITIVE)]
    if sensitive or found:
        return (sensitive or found)[-1]
    print("no %s named %r" % (role, name), file=sys.stderr)
    sys.exit(2)


def perform(node, wanted=None):
    action = node.queryAction()
    for index in range(action.nActions):
        if wanted is None or action.getName(index) == wanted:
            print("done" if action.doAction(index) else "refused")
            return
    print("no action %r" % wanted, file=sys.stderr)
    sys.exit(2)


def place(node):
    """ "3 of 40": the object's place in its set as the bus gives it, else as its description ends, else empty."""
    try:
        attributes = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
        description = node.description or ""
    except GLib.GError:
        return ""
    if "posinset" in attributes and "setsize" in attributes:
        return "%s of %s" % (attributes["posinset"], attributes["setsize"])
    return description.split(", ")[-1] if description else ""


def focus_events(count, seconds):
    program = application().name
    received = []

    def on_event(event):
        if not event.detail1:
            return
        try:
            if event.source.getApplication().name != program:
                return
            print("\t".join([event.source.getRoleName(), event.source.name or "", place(event.source)]), flush=True)
        except GLib.GError:
            return
        received.append(event)
        if len(received) >= count:
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    print("listening", flush=True)
    pyatspi.Registry.start()


def main(argv):
    command = argv[1]
    if command == "tree":
        for node, depth in walk(application()):
            print(describe(node, depth))
    elif command == "press":
        perform(find(argv[2], argv[3]))
    elif command == "action":
        perform(find(argv[2], argv[3]), argv[4])
    elif command == "extents":
        box = find(argv[2], argv[3]).queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        print(box.x, box.y, box.width, box.height)
    elif command == "value":
        value = find(argv[2], argv[3]).queryValue()
        if len(argv) > 4:
            value.currentValue = float(argv[4])
        print(value.minimumValue, value.maximumValue, value.currentValue)
    elif command == "text":
        node = find(argv[2], argv[3])
        if len(argv) > 4:
            editable = node.queryEditableText()
            if not editable.setTextContents(argv[4]):
                print("refused", file=sys.stderr)
                sys.exit(2)
        text = node.queryText()
        print(text.getText(0, text.characterCount))
    elif command == "focus":
        focus_events(int(argv[2]), float(argv[3]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
